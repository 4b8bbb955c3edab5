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
//     until the user-interface thread has closed the session, so no line of a later second is
//     ever written;
//   - in fast mode, where a turn moves the clock by up to one time increment, turns fast mode
//     off for the turns that could jump over a scheduled second or the end, and on again once
//     that second has been processed.
// The main loop sleeps once per turn (0 ms just before a fast jump, 10 ms after a second has
// been processed) and, in a closed-loop session, once more in the controller's step while it
// processes a second; the session tells which second was processed to its end.
//
// With a virtual clock the session time stands still until the user presses Start: a sleep
// before then waits on the real clock, so the start-up poll stores no lines while the user
// reads the terms, and every run of the same options writes the same file. Only while the
// closed-loop induction waits for the patient's first values does the time move before Start,
// as those values come with the passing time. After Start every sleep moves the virtual time
// on; the main loop gives the processor away only now and then. The other session threads
// (the controller's toggle, the estimators, the start-up poll) move it on with their own
// sleeps, except while the loop is held for the user or has reached the last second: then
// they wait on the real clock, so the time never runs past the loop.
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
#include "platform/virtual_clock.h"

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

  // The run goes on `virtualClock`, or on `realClock` when that is null; `realClock` paces
  // the waits on the user. Both must outlive the pacer. `onUserDue` is called from a session
  // thread when the loop is held for the user and once when the run is over.
  SessionPacer(platform::Clock& realClock, platform::VirtualClock* virtualClock, Plan plan,
               std::function<void()> onUserDue);

  void Attach(PacedSession& session);

  bool StopDue() const { return stopDue_.load(); }
  // The newest session second the pacer has seen, for the progress display.
  std::int32_t LastSecond() const { return lastSeen_.load(); }
  std::size_t ChangesApplied() const { return applied_.load(); }
  // The action second the loop is held before, until Release.
  std::optional<std::int32_t> HeldSecond() const;
  // The user has acted at the held second: the loop goes on.
  void Release() { held_.store(kNotHeld); }

  std::int64_t WallSeconds() const override { return runClock_.WallSeconds(); }
  platform::LocalDateTime LocalNow() const override { return runClock_.LocalNow(); }
  std::uint32_t TickCountMs() const override { return runClock_.TickCountMs(); }
  void SleepMs(std::uint32_t ms) override;

 private:
  // How long a sleep before Start waits on the real clock at most.
  static constexpr std::uint32_t kWaitingForStartMs = 10;
  static constexpr std::uint32_t kStopPollMs = 1;
  // Virtual sleeps between two yields of the processor.
  static constexpr std::uint32_t kSleepsPerYield = 256;
  static constexpr std::int32_t kNotHeld = -1;

  void SleepBeforeStart(PacedSession& session, std::uint32_t ms);
  void SleepBesideLoop(PacedSession& session, std::uint32_t ms);
  // Returns true when the caller must not sleep on the run clock any more.
  bool Pace(PacedSession& session, bool beforeFastJump);
  void SleepOnRunClock(std::uint32_t ms);
  void HoldForActions(std::unique_lock<std::mutex>& lock, PacedSession& session);
  std::int32_t NextEventSecond() const;
  void ApplyChangesUpTo(PacedSession& session, std::int32_t second);
  void KeepFastWithinReach(PacedSession& session, std::int32_t next);
  void WaitForClose(PacedSession& session);

  platform::Clock& realClock_;
  platform::VirtualClock* const virtualClock_;
  platform::Clock& runClock_;
  std::atomic<std::uint32_t> sleeps_{0};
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
};

}  // namespace cli
