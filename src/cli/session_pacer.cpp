#include "cli/session_pacer.h"

#include <algorithm>
#include <utility>

namespace cli {

SessionPacer::SessionPacer(platform::Clock& realClock, platform::VirtualClock* virtualClock,
                           Plan plan, std::function<void()> onStopDue)
    : realClock_(realClock),
      virtualClock_(virtualClock),
      runClock_(virtualClock != nullptr ? *virtualClock : realClock),
      plan_(std::move(plan)),
      onStopDue_(std::move(onStopDue)) {}

void SessionPacer::Attach(PacedSession& session) {
  session_.store(&session);
}

void SessionPacer::SleepMs(std::uint32_t ms) {
  PacedSession* session = session_.load();
  if (session == nullptr || session->IsClosing()) {
    runClock_.SleepMs(ms);
    return;
  }
  if (!session->HasStarted()) {
    if (virtualClock_ != nullptr) {
      realClock_.SleepMs(std::min(ms, kWaitingForStartMs));
    } else {
      runClock_.SleepMs(ms);
    }
    return;
  }
  if (!Pace(*session, ms == 0)) {
    SleepOnRunClock(ms);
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
  // The end of a turn: `now` has been processed, the next turn may process now + 1.
  if (now >= plan_.lastSecond) {
    lock.unlock();
    WaitForClose(session);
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

std::int32_t SessionPacer::NextEventSecond() const {
  const auto& changes = plan_.schedule.Changes();
  if (nextChange_ < changes.size()) {
    return std::min(changes[nextChange_].second, plan_.lastSecond);
  }
  return plan_.lastSecond;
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
// one could pass the next scheduled second or the end, the loop goes on second by second.
void SessionPacer::KeepFastWithinReach(PacedSession& session, std::int32_t next) {
  const std::int32_t event = NextEventSecond();
  if (next + session.TimeIncrement() > event) {
    session.SetFast(false);
    fastResumesAfter_ = event;
  }
}

void SessionPacer::WaitForClose(PacedSession& session) {
  if (!stopDue_.exchange(true) && onStopDue_) {
    onStopDue_();
  }
  while (!session.IsClosing()) {
    realClock_.SleepMs(kStopPollMs);
  }
}

}  // namespace cli
