// CDocumentTrendSession: the session document as the trend graph sees it — the samples of its
// history and the drug's concentration unit.
//
// Threads: the thread that draws; the history walks take the history's own semaphore.
#pragma once

#include "session/peloran_doc.h"
#include "ui/trend_graph/trend_session.h"

class CDocumentTrendSession final : public CTrendSession {
 public:
  explicit CDocumentTrendSession(CPeloranDoc& doc) : doc_(doc) {}

  std::optional<std::int32_t> NewestSampleTime() const override {
    return trend_graph::NewestHistoryTime(doc_.GetSampleHistory());
  }
  void CopySamplesFrom(std::int64_t start_s, std::vector<SampleRecord>& samples) const override {
    trend_graph::CopyHistorySamples(doc_.GetSampleHistory(), start_s, samples);
  }
  std::string ConcentrationUnit() const override { return doc_.GetModel().concentrationUnit; }

 private:
  CPeloranDoc& doc_;
};
