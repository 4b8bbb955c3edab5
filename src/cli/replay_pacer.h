// ReplayPacer: the clock a headless replay runs on. It hands every call on to the clock of the
// run (a virtual clock, or the system clock with --real-time); when a session thread sleeps
// while the stop test says the replay is over, the sleep does not return until the session is
// being closed. So the replay ends at a point fixed by the recording, never by how quickly
// the command's own thread notices: a Calculation session writes the same file on every run.
//
// Threads: the Clock operations from any thread; SetStopTest before the session starts;
// StopDue and Release from any thread.
#pragma once

#include <atomic>
#include <functional>

#include "platform/clock.h"
#include "platform/event.h"

namespace cli {

class ReplayPacer final : public platform::Clock {
 public:
  // Called on the sleeping session thread; true once the replay is over.
  using StopTest = std::function<bool()>;

  // `clock` must outlive the pacer; `onStopDue` is called once, from a session thread, when
  // the stop test first says the replay is over.
  ReplayPacer(platform::Clock& clock, std::function<void()> onStopDue);

  void SetStopTest(StopTest test) { stopTest_ = std::move(test); }
  bool StopDue() const { return stopDue_.load(); }
  // Lets the held threads go on, and every later sleep pass: call it before closing.
  void Release() { released_.Set(); }

  std::int64_t WallSeconds() const override { return clock_.WallSeconds(); }
  platform::LocalDateTime LocalNow() const override { return clock_.LocalNow(); }
  std::uint32_t TickCountMs() const override { return clock_.TickCountMs(); }
  void SleepMs(std::uint32_t ms) override;
  std::uint32_t MsToNextWallSecond() const override { return clock_.MsToNextWallSecond(); }
  platform::Lockstep* GetLockstep() override { return clock_.GetLockstep(); }

 private:
  platform::Clock& clock_;
  const std::function<void()> onStopDue_;
  StopTest stopTest_;
  std::atomic<bool> stopDue_{false};
  platform::Event released_{true, false};
};

}  // namespace cli
