#include "session/session_clock.h"

#include <algorithm>
#include <cstdio>

#include "platform/lockstep.h"
#include "platform/waitable.h"
#include "session/replay/replay_gap_watch.h"

namespace {

constexpr int kStopped = 0;

}  // namespace

CSessionClock::CSessionClock(platform::Clock& clock, SessionClockHost& host)
    : clock_(clock), host_(host) {}

std::int32_t CSessionClock::RelativeTimeLocked() const {
  if (started_) {
    relativeTime_ = static_cast<std::int32_t>(clock_.WallSeconds() - startTime_);
  }
  return relativeTime_;
}

std::int32_t CSessionClock::GetRelativeTime() const {
  std::lock_guard lock(mutex_);
  return RelativeTimeLocked();
}

void CSessionClock::Shift(std::int32_t seconds) {
  std::lock_guard lock(mutex_);
  startTime_ -= seconds;
  RelativeTimeLocked();
}

void CSessionClock::Start() {
  std::lock_guard lock(mutex_);
  startTime_ = clock_.WallSeconds();
  started_ = true;
  relativeTime_ = 0;
}

void CSessionClock::RunLocked(const std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  work();
}

std::uint32_t CSessionClock::MsUntilSecond(std::int32_t second) const {
  return ReplayGapWatch::MsUntil(GetRelativeTime(), second, clock_.MsToNextWallSecond());
}

std::optional<std::uint16_t> CSessionClock::TimerTick() {
  if (!timerStarted_.load()) {
    return std::nullopt;
  }
  return ++timerTicks_;
}

void CSessionClock::BeginSteps() {
  completedSecond_.store(-1);
}

// The next step is due at the second after this one, or, when this one came late, at once.
void CSessionClock::StepCompleted(std::int32_t second) {
  const std::int32_t due = std::max(second + 1, GetRelativeTime());
  dueSecond_.store(due);
  completedSecond_.store(second);
  if (watchWaitsForStep_.load()) {
    stepCompleted_.Set();
  }
  PutOffWatchAlarm(due);
}

// On a lockstep clock the watch's wait for the overdue moment is moved on with every step that
// comes in time, so the watch wakes only when a step really is overdue and costs the lockstep
// no turn while the steps come. On the real clock it wakes at the old moment and sleeps again.
void CSessionClock::PutOffWatchAlarm(std::int32_t due) {
  platform::LockstepParticipant* const watch = watchAlarm_.load();
  platform::Lockstep* const lockstep = clock_.GetLockstep();
  if (watch == nullptr || lockstep == nullptr) {
    return;
  }
  lockstep->MoveDeadline(*watch, lockstep->NowMs() + MsUntilSecond(due + kOverdueSeconds));
}

// Each second gets its control step. A step that comes more than one second after the one
// due means the session was held up (a stopped process, a machine that hung): the pump ran
// on the rate of the last step all that time. The user and the error file hear of it, and a
// pump that ran unwatched for longer than it safely may is stopped before the step recomputes
// its rate from the volume it really delivered.
void CSessionClock::WatchControlStep(std::int32_t second, std::int32_t previous,
                                     std::int32_t shifted) {
  if (previous < 0) {
    return;
  }
  const std::int32_t late = second - previous - 1 - shifted;
  if (late <= 1) {
    return;
  }
  lateControlSteps_.fetch_add(1);
  if (late > longestLateSeconds_.load()) {
    longestLateSeconds_.store(late);
  }
  const bool stoppedByWatch = pumpStoppedByWatch_.exchange(false);
  const bool stopped = host_.TellPumpStepLate(late, second) || stoppedByWatch;
  char text[200];
  std::snprintf(text, sizeof text, "Infusion step late by %ld s: the session was held up%s.",
                static_cast<long>(late), stopped ? " and the pump was stopped" : "");
  char logLine[260];
  std::snprintf(logLine, sizeof logLine, "%s %ld s of control lost. Time %ld\n", text,
                static_cast<long>(late), static_cast<long>(second));
  host_.WriteErrorText(logLine);
  host_.SetUserString(PromptId::kControlStepLate, text, prompt_type::kInformationLine, false,
                      false);
}

bool CSessionClock::IsTimeHeld() const {
  const platform::Lockstep* lockstep = clock_.GetLockstep();
  return lockstep != nullptr && lockstep->IsTimeHeld();
}

// Until the step under way becomes overdue. Fast mode moves the clock by whole steps on purpose:
// the watch only looks once a second whether it has ended. With no moment to wait for — no
// step done yet, time held while the user acts, a step overdue already — the next completed
// step wakes the watch; an overdue step is looked at again once a second.
std::uint32_t CSessionClock::WatchWaitMs(bool told) {
  const bool fast = host_.IsFast();
  if (completedSecond_.load() >= 0 && !told && !fast && !IsTimeHeld()) {
    watchWaitsForStep_.store(false);
    waitsForMoment_ = true;
    return MsUntilSecond(dueSecond_.load() + kOverdueSeconds);
  }
  waitsForMoment_ = false;
  watchWaitsForStep_.store(!fast);
  return told || fast ? kLookWhileOverdueMs : platform::kInfinite;
}

int CSessionClock::RunStepWatch() {
  platform::Event* const wakes[] = {&host_.GetStopEvent(), &stepCompleted_};
  platform::LockstepParticipant* const self = platform::CurrentLockstepBinding().participant;
  bool told = false;
  while (host_.IsRunning()) {
    const std::uint32_t ms = WatchWaitMs(told);
    // Only this wait's deadline may be moved: the watch's other waits (the error file, the
    // prompt line) are left as they are.
    watchAlarm_.store(waitsForMoment_ ? self : nullptr);
    const int woken = platform::WaitForAny(wakes, ms);
    watchAlarm_.store(nullptr);
    if (woken == kStopped) {
      break;
    }
    const std::int32_t late = GetRelativeTime() - dueSecond_.load();
    if (completedSecond_.load() < 0 || host_.IsFast() || late < kOverdueSeconds) {
      told = false;
      continue;
    }
    WatchOverdueStep(late, told);
  }
  watchWaitsForStep_.store(false);
  return 0;
}

void CSessionClock::WatchOverdueStep(std::int32_t late, bool& told) {
  const std::int32_t now = GetRelativeTime();
  if (!told) {
    told = true;
    char text[160];
    std::snprintf(text, sizeof text, "Infusion step overdue by %ld s: the session is held up.",
                  static_cast<long>(late));
    char logLine[220];
    std::snprintf(logLine, sizeof logLine, "%s Time %ld\n", text, static_cast<long>(now));
    host_.WriteErrorText(logLine);
    host_.SetUserString(PromptId::kControlStepOverdue, text, prompt_type::kInformationLine, false,
                        false);
  }
  if (!pumpStoppedByWatch_.load() && host_.TellPumpStepLate(late, now)) {
    pumpStoppedByWatch_.store(true);
  }
}

void CSessionClock::Reset() {
  {
    std::lock_guard lock(mutex_);
    startTime_ = 0;
    started_ = false;
    relativeTime_ = 0;
  }
  timerStarted_.store(false);
  timerTicks_ = 0;
  completedSecond_.store(-1);
  dueSecond_.store(0);
  lateControlSteps_.store(0);
  longestLateSeconds_.store(0);
  pumpStoppedByWatch_.store(false);
  watchWaitsForStep_.store(false);
  stepCompleted_.Reset();
}
