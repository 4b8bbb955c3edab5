// SessionPacer: the clock a headless session runs on, and the command-line program's hand on
// its control cycle. It wraps the clock of the run (a virtual clock, or the system clock for
// --real-time and Real sessions) and hands every call on to it; when the session's main loop
// sleeps, the pacer first looks at the session clock and
//   - sets each target of the schedule just before the loop processes its second, so that the
//     infusion step of that very second steers to it;
//   - holds the loop before each second at which the user acts (a set-up step, closed loop
//     on) until the user-interface thread has acted and released it, so the action takes
//     effect at that very second;
//   - ends the session after the last second of the run: the loop thread waits in its sleep
//     until the session is being closed, so no line of a later second is ever written;
//   - in fast mode, where a turn moves the clock by up to one time increment, turns fast mode
//     off for the turns that could jump over a scheduled second or the end, and on again once
//     that second has been processed.
// The main loop sleeps once per turn (0 ms just before a fast jump, up to the next second after
// a second has been processed) and, in a closed-loop session, once more in the controller's
// step while it processes a second; the session tells which second was processed to its end.
//
// On a virtual clock, session time stands still while the loop is held for the user or after
// the last second (the lockstep's held time): the other threads go on — the switch-on
// questions, the Hill calculation, the estimator's passes — without the loop's seconds running
// away. The held loop waits for the release or the session's stop, never on the real clock.
//
// Threads: the Clock operations may be called from any thread. Attach before the session
// starts; StopDue, LastSecond, HeldSecond and Release from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "cli/paced_session.h"
#include "cli/target_schedule.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace cli {

class SessionPacer final : public platform::Clock {
 public:
  struct Plan {
    std::int32_t lastSecond = 0;  // the session ends after this second has been processed
    TargetSchedule schedule;
    bool fast = false;
    // The seconds before which the user acts, ascending.
    std::vector<std::int32_t> actionSeconds;
  };

  // The run goes on `runClock`, which must outlive the pacer. `onUserDue` is called from a
  // session thread when the loop is held for the user and once when the run is over.
  SessionPacer(platform::Clock& runClock, Plan plan, std::function<void()> onUserDue);

  void Attach(PacedSession& session);
  // From here on sleeps are no longer paced: the session view is gone (the document, which
  // outlives it, may still sleep while its pump is told to stop).
  void Detach() { session_.store(nullptr); }

  bool StopDue() const { return stopDue_.load(); }
  // The newest session second the pacer has seen, for the progress display.
  std::int32_t LastSecond() const { return lastSeen_.load(); }
  std::size_t ChangesApplied() const { return applied_.load(); }
  // The action second the loop is held before, until Release.
  std::optional<std::int32_t> HeldSecond() const;
  // The user has acted at the held second: the loop goes on.
  void Release();

  std::int64_t WallSeconds() const override { return runClock_.WallSeconds(); }
  platform::LocalDateTime LocalNow() const override { return runClock_.LocalNow(); }
  std::uint32_t TickCountMs() const override { return runClock_.TickCountMs(); }
  void SleepMs(std::uint32_t ms) override;
  std::uint32_t MsToNextWallSecond() const override { return runClock_.MsToNextWallSecond(); }
  platform::Lockstep* GetLockstep() override { return runClock_.GetLockstep(); }

 private:
  static constexpr std::int32_t kNotHeld = -1;

  // Returns true when the caller must not sleep on the run clock any more.
  bool Pace(PacedSession& session, bool beforeFastJump);
  void HoldForActions(std::unique_lock<std::mutex>& lock, PacedSession& session);
  void HoldTime(bool hold);
  std::int32_t NextEventSecond() const;
  void ApplyChangesUpTo(PacedSession& session, std::int32_t second);
  void KeepFastWithinReach(PacedSession& session, std::int32_t next);
  void WaitForClose(PacedSession& session);

  platform::Clock& runClock_;
  const Plan plan_;
  const std::function<void()> onUserDue_;
  std::atomic<PacedSession*> session_{nullptr};

  std::mutex mutex_;  // serialises Pace between session threads
  std::size_t nextChange_ = 0;
  std::size_t nextAction_ = 0;
  // The pacer turned fast mode off until this second has been processed; -1 when it did not.
  std::int32_t fastResumesAfter_ = -1;
  std::atomic<std::size_t> applied_{0};
  std::atomic<std::int32_t> lastSeen_{0};
  std::atomic<bool> stopDue_{false};
  std::atomic<std::int32_t> held_{kNotHeld};
  platform::Event released_{false, false};
};

}  // namespace cli
