// DocumentPacedSession: the session pacer's view of a CPeloranDoc. Every call forwards to an
// operation of the document that is safe from any thread; the fast flag is a single atomic
// value, so the pacer may turn it from the control loop's sleep as F5 does from the view.
#pragma once

#include "cli/paced_session.h"
#include "platform/system_mode.h"
#include "session/peloran_doc.h"

namespace cli {

class DocumentPacedSession final : public PacedSession {
 public:
  explicit DocumentPacedSession(CPeloranDoc& doc) : doc_(doc) {}

  bool HasStarted() const override { return (doc_.GetSystemMode() & system_mode::kRunning) != 0; }
  bool IsClosing() const override { return !doc_.IsRunning(); }
  platform::Event& StopEvent() override { return doc_.GetStopEvent(); }
  bool OnMainLoop() const override { return doc_.IsMainLoopThread(); }
  std::int32_t CompletedSecond() const override { return doc_.GetCompletedSecond(); }
  std::int32_t SessionSecond() const override { return doc_.GetRelativeTime(); }
  bool IsFast() const override { return doc_.IsFast(); }
  void SetFast(bool fast) override { doc_.SetFast(fast); }
  std::int32_t FastStep(std::int32_t now) const override {
    return CPeloranDoc::FastStep(now, doc_.GetPump().GetNextInfusionTime(),
                                 doc_.GetTimeIncrement());
  }
  std::int32_t TimeIncrement() const override { return doc_.GetTimeIncrement(); }
  void ChangeTarget(double target) override {
    doc_.SetTargetConcentration(static_cast<float>(target));
    doc_.RequestRecalculation();
  }

 private:
  CPeloranDoc& doc_;
};

}  // namespace cli
