// CSessionClock: the session's time. Session time is whole seconds since Start was pressed (since
// the replay began in Track and Calculation), read from the wall clock of the clock it was
// given; fast mode and the pause of a replay shift its start. Beside it the clock keeps the
// 250 ms user-interface timer's tick count and the step watch: the control loop says when each
// second's step is done, and a step that comes late, or does not come at all, is told to the
// user and the error file and to the pump, which may stop.
//
// The step watch runs on a thread of its own (RunStepWatch). It sleeps until the moment the
// step under way would become overdue; on a virtual clock each step in time puts that moment
// off without waking it, so it costs no turn of the lockstep while the steps come in time; while it
// has nothing to wait for (no step yet, fast mode, held time, a step already overdue) a completed
// step wakes it.
//
// Threads: every call may come from any thread; GetRelativeTime, Shift, Start and RunLocked
// take the clock lock, which is never held with another lock but the one RunLocked's work takes.
// TimerTick on the user-interface thread only; RunStepWatch on the watch's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lockstep.h"
#include "platform/prompt_codes.h"

// What the session clock needs of its session.
class SessionClockHost {
 public:
  virtual ~SessionClockHost() = default;
  virtual bool IsRunning() const = 0;
  // Fast mode moves the clock by whole steps on purpose: nothing of it is late.
  virtual bool IsFast() const = 0;
  // Set when the session closes; ends the watch's waits.
  virtual platform::Event& GetStopEvent() = 0;
  // The pump hears that the control has been away `lateSeconds`; true when it stopped.
  virtual bool TellPumpStepLate(std::int32_t lateSeconds, std::int32_t now) = 0;
  virtual void WriteErrorText(std::string_view text) = 0;
  // The session's prompt service; the watch shows information lines (type 0) only.
  virtual std::uint16_t SetUserString(PromptId id, std::string_view text, int type,
                                      bool waitForChannel, bool waitForAnswer, double minimum = 0.0,
                                      double maximum = 0.0, double value = 0.0) = 0;
};

class CSessionClock {
 public:
  // A step is overdue once the session is this many seconds past the step that was due.
  static constexpr std::int32_t kOverdueSeconds = 2;
  // While a step is overdue the watch looks again once a second.
  static constexpr std::uint32_t kLookWhileOverdueMs = 1000;

  CSessionClock(platform::Clock& clock, SessionClockHost& host);

  CSessionClock(const CSessionClock&) = delete;
  CSessionClock& operator=(const CSessionClock&) = delete;

  // Session seconds: 0 before Start, then wall seconds since the start.
  std::int32_t GetRelativeTime() const;
  // Moves the session clock on by `seconds` (back for a negative value).
  void Shift(std::int32_t seconds);
  // Session time 0 from now on.
  void Start();
  // `work` under the clock lock (the pump's recalculation request is guarded by it).
  void RunLocked(const std::function<void()>& work);
  // The milliseconds until the session clock reaches `second`: 0 when it has.
  std::uint32_t MsUntilSecond(std::int32_t second) const;

  // --- The user-interface timer.
  void StartTimer() { timerStarted_.store(true); }
  void StopTimer() { timerStarted_.store(false); }
  bool IsTimerStarted() const { return timerStarted_.load(); }
  // One tick of the timer: the tick count after it, nothing while the timer is stopped.
  std::optional<std::uint16_t> TimerTick();

  // --- The control steps.
  // A control loop starts: no step is done yet.
  void BeginSteps();
  // The step of `second` is done: its controller step, infusion step and store.
  void StepCompleted(std::int32_t second);
  // The last second whose step is done, -1 before the first.
  std::int32_t GetCompletedSecond() const { return completedSecond_.load(); }
  // The loop's own look at the step of `second` it is about to run, after the one of
  // `previous` (-1: none); `shifted` seconds fast mode moved the clock on in between. A step
  // more than a second late is counted and told.
  void WatchControlStep(std::int32_t second, std::int32_t previous, std::int32_t shifted);
  // The watch beside the control loop, until the session stops. 0.
  int RunStepWatch();
  // Control steps that came more than a second late, and the seconds the longest of them was.
  std::int32_t GetLateControlSteps() const { return lateControlSteps_.load(); }
  std::int32_t GetLongestLateSeconds() const { return longestLateSeconds_.load(); }

  // Time 0 and not started, the timer stopped, no step done, nothing late. Only while no
  // session thread runs.
  void Reset();

 private:
  std::int32_t RelativeTimeLocked() const;
  std::uint32_t WatchWaitMs(bool told);
  bool IsTimeHeld() const;
  void WatchOverdueStep(std::int32_t late, bool& told);
  void PutOffWatchAlarm(std::int32_t due);

  platform::Clock& clock_;
  SessionClockHost& host_;

  mutable std::mutex mutex_;
  std::int64_t startTime_ = 0;
  bool started_ = false;
  mutable std::int32_t relativeTime_ = 0;

  std::atomic<bool> timerStarted_{false};
  std::uint16_t timerTicks_ = 0;

  std::atomic<std::int32_t> completedSecond_{-1};
  // The second at which the step after the completed one is due.
  std::atomic<std::int32_t> dueSecond_{0};
  std::atomic<std::int32_t> lateControlSteps_{0};
  std::atomic<std::int32_t> longestLateSeconds_{0};
  // The watch stopped the pump during the current hold-up.
  std::atomic<bool> pumpStoppedByWatch_{false};
  // The watch waits for the next completed step, not for a moment.
  std::atomic<bool> watchWaitsForStep_{false};
  platform::Event stepCompleted_{false, false};
  // The watch waits for the overdue moment (the watch's thread only).
  bool waitsForMoment_ = false;
  // The watch's place in the lockstep while it waits for that moment, so that a step in time
  // puts the moment off; null otherwise and on the real clock.
  std::atomic<platform::LockstepParticipant*> watchAlarm_{nullptr};
};
