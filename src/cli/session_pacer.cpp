#include "cli/session_pacer.h"

#include <algorithm>
#include <utility>

namespace cli {

SessionPacer::SessionPacer(platform::Clock& realClock, platform::VirtualClock* virtualClock,
                           Plan plan, std::function<void()> onUserDue)
    : realClock_(realClock),
      virtualClock_(virtualClock),
      runClock_(virtualClock != nullptr ? *virtualClock : realClock),
      plan_(std::move(plan)),
      onUserDue_(std::move(onUserDue)) {}

void SessionPacer::Attach(PacedSession& session) {
  session_.store(&session);
}

std::optional<std::int32_t> SessionPacer::HeldSecond() const {
  const std::int32_t held = held_.load();
  return held == kNotHeld ? std::nullopt : std::optional(held);
}

void SessionPacer::SleepMs(std::uint32_t ms) {
  PacedSession* session = session_.load();
  if (session == nullptr || session->IsClosing()) {
    runClock_.SleepMs(ms);
    return;
  }
  if (!session->HasStarted()) {
    SleepBeforeStart(*session, ms);
    return;
  }
  if (!session->OnMainLoop()) {
    SleepBesideLoop(*session, ms);
    return;
  }
  if (!Pace(*session, ms == 0)) {
    SleepOnRunClock(ms);
  }
}

void SessionPacer::SleepBeforeStart(PacedSession& session, std::uint32_t ms) {
  if (virtualClock_ != nullptr && !session.IsWaitingForPatient()) {
    realClock_.SleepMs(std::min(ms, kWaitingForStartMs));
  } else {
    runClock_.SleepMs(ms);
  }
}

void SessionPacer::SleepBesideLoop(PacedSession& session, std::uint32_t ms) {
  const bool loopStands =
      held_.load() != kNotHeld || stopDue_.load() || session.SessionSecond() >= plan_.lastSecond;
  if (virtualClock_ != nullptr && loopStands) {
    realClock_.SleepMs(std::min(ms, kWaitingForStartMs));
  } else {
    runClock_.SleepMs(ms);
  }
}

void SessionPacer::SleepOnRunClock(std::uint32_t ms) {
  if (virtualClock_ == nullptr) {
    realClock_.SleepMs(ms);
    return;
  }
  virtualClock_->Advance(ms);
  if (sleeps_.fetch_add(1) % kSleepsPerYield == 0) {
    realClock_.SleepMs(0);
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
    if (onUserDue_) {
      onUserDue_();
    }
    while (held_.load() != kNotHeld && !session.IsClosing()) {
      realClock_.SleepMs(kStopPollMs);
    }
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

void SessionPacer::WaitForClose(PacedSession& session) {
  if (!stopDue_.exchange(true) && onUserDue_) {
    onUserDue_();
  }
  while (!session.IsClosing()) {
    realClock_.SleepMs(kStopPollMs);
  }
}

}  // namespace cli
