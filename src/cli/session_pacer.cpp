#include "cli/session_pacer.h"

#include <algorithm>
#include <utility>

#include "platform/lockstep.h"

namespace cli {

SessionPacer::SessionPacer(platform::Clock& runClock, Plan plan, std::function<void()> onUserDue)
    : runClock_(runClock), plan_(std::move(plan)), onUserDue_(std::move(onUserDue)) {}

void SessionPacer::Attach(PacedSession& session) {
  session_.store(&session);
}

std::optional<std::int32_t> SessionPacer::HeldSecond() const {
  const std::int32_t held = held_.load();
  return held == kNotHeld ? std::nullopt : std::optional(held);
}

void SessionPacer::Release() {
  held_.store(kNotHeld);
  released_.Set();
}

// Only the main loop's sleeps are paced; every other thread sleeps on the run clock as it is.
void SessionPacer::SleepMs(std::uint32_t ms) {
  PacedSession* session = session_.load();
  if (session == nullptr || session->IsClosing() || !session->HasStarted() ||
      !session->OnMainLoop() || !Pace(*session, ms == 0)) {
    runClock_.SleepMs(ms);
  }
}

void SessionPacer::HoldTime(bool hold) {
  if (platform::Lockstep* lockstep = runClock_.GetLockstep()) {
    lockstep->HoldTime(hold);
  }
}

bool SessionPacer::Pace(PacedSession& session, bool beforeFastJump) {
  std::unique_lock lock(mutex_);
  const std::int32_t now = session.SessionSecond();
  lastSeen_.store(now);
  if (beforeFastJump && session.IsFast()) {
    const std::int32_t next = now + session.FastStep(now);
    ApplyChangesUpTo(session, next);
    KeepFastWithinReach(session, next);
    return false;
  }
  // The last second has been processed, or the clock ran past it while the controller
  // stepped (the session then leaves that later second unfinished).
  if (session.CompletedSecond() >= plan_.lastSecond || now > plan_.lastSecond) {
    lock.unlock();
    WaitForClose(session);
    return true;
  }
  HoldForActions(lock, session);
  if (session.IsClosing()) {
    return true;
  }
  ApplyChangesUpTo(session, now + 1);
  if (fastResumesAfter_ >= 0 && now >= fastResumesAfter_ &&
      now + 1 + session.TimeIncrement() <= NextEventSecond()) {
    session.SetFast(true);
    fastResumesAfter_ = -1;
  }
  return false;
}

// The loop is about to process the action's second (or is in the controller's step of it).
void SessionPacer::HoldForActions(std::unique_lock<std::mutex>& lock, PacedSession& session) {
  const auto& actions = plan_.actionSeconds;
  while (nextAction_ < actions.size()) {
    const std::int32_t second = actions[nextAction_];
    const std::int32_t next = std::max(session.CompletedSecond() + 1, session.SessionSecond());
    if (next < second) {
      return;
    }
    ++nextAction_;
    held_.store(second);
    lock.unlock();
    HoldTime(true);
    if (onUserDue_) {
      onUserDue_();
    }
    platform::Waitable* const wakes[] = {&released_, &session.StopEvent()};
    while (held_.load() != kNotHeld && !session.IsClosing()) {
      platform::WaitForAny(wakes, platform::kInfinite);
    }
    HoldTime(false);
    lock.lock();
  }
}

std::int32_t SessionPacer::NextEventSecond() const {
  std::int32_t event = plan_.lastSecond;
  const auto& changes = plan_.schedule.Changes();
  if (nextChange_ < changes.size()) {
    event = std::min(changes[nextChange_].second, event);
  }
  if (nextAction_ < plan_.actionSeconds.size()) {
    event = std::min(plan_.actionSeconds[nextAction_], event);
  }
  return event;
}

void SessionPacer::ApplyChangesUpTo(PacedSession& session, std::int32_t second) {
  const auto& changes = plan_.schedule.Changes();
  while (nextChange_ < changes.size() && changes[nextChange_].second <= second) {
    session.ChangeTarget(changes[nextChange_].target);
    ++nextChange_;
    applied_.store(nextChange_);
  }
}

// A fast turn moves the clock by at most one time increment; once the turn after the coming
// one could pass the next scheduled second, action second or the end, the loop goes on second
// by second.
void SessionPacer::KeepFastWithinReach(PacedSession& session, std::int32_t next) {
  const std::int32_t event = NextEventSecond();
  if (next + session.TimeIncrement() > event) {
    session.SetFast(false);
    fastResumesAfter_ = event;
  }
}

// Time stays held from here on: the threads that end with the session do not move it past
// the run's last second.
void SessionPacer::WaitForClose(PacedSession& session) {
  HoldTime(true);
  if (!stopDue_.exchange(true) && onUserDue_) {
    onUserDue_();
  }
  while (!session.IsClosing()) {
    session.StopEvent().Wait(platform::kInfinite);
  }
}

}  // namespace cli
