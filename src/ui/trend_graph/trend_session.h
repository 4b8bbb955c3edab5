// CTrendSession: what the trend graph needs of its session — the samples of the time window
// and the drug's concentration unit. The session document answers from its sample history
// (CopyHistorySamples below does the walk); a picture of a recording answers from the
// recorded lines.
//
// Threads: the graph calls these on the thread that draws; the answers must be safe to give
// while the session's sampler appends on another thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/sample_history.h"

class CTrendSession {
 public:
  virtual ~CTrendSession() = default;

  // The time of the newest sample; nothing while there is none.
  virtual std::optional<std::int32_t> NewestSampleTime() const = 0;
  // Replaces `samples` with the samples from the newest back to, and including, the first one
  // before `start_s`, oldest first.
  virtual void CopySamplesFrom(std::int64_t start_s, std::vector<SampleRecord>& samples) const = 0;
  // The drug's concentration unit ("ug", "ng"), for the labels of the concentrations.
  virtual std::string ConcentrationUnit() const = 0;
};

namespace trend_graph {

// The two sample questions answered from a session's sample history, each walk taken under
// the history's semaphore and ended as soon as the window is covered.
std::optional<std::int32_t> NewestHistoryTime(const CSampleHistory& history);
void CopyHistorySamples(const CSampleHistory& history, std::int64_t start_s,
                        std::vector<SampleRecord>& samples);

}  // namespace trend_graph
