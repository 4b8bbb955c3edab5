#include "platform/virtual_clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One thread's part in the lockstep. Its fields belong to the clock's lock.
class LockstepParticipant {
 public:
  enum class State { kReady, kRunning, kBlocked };

  LockstepParticipant(std::string participantName, std::uint64_t enrolment, TurnSignal& turnSignal)
      : name(std::move(participantName)), order(enrolment), signal(turnSignal) {}

  const std::string name;
  const std::uint64_t order;
  TurnSignal& signal;
  State state = State::kReady;
  std::optional<std::int64_t> deadline;
  bool wakePending = false;
  bool releasedByDeadline = false;
};

namespace {

// Whole seconds of a millisecond count, rounded towards minus infinity so that times before
// the epoch break down like time() values.
std::int64_t FloorSeconds(std::int64_t ms) {
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

bool EarlierDeadline(const LockstepParticipant* a, const LockstepParticipant* b) {
  return *a->deadline < *b->deadline || (*a->deadline == *b->deadline && a->order < b->order);
}

}  // namespace

VirtualClock::VirtualClock(std::int64_t wallSeconds, std::uint32_t tickCountMs,
                           std::int32_t utcOffsetSeconds)
    : wallBaseMs_(wallSeconds * 1000),
      tickBaseMs_(tickCountMs),
      utcOffsetSeconds_(utcOffsetSeconds) {
  TurnSignal::SetLookForThisProcess(turnLook_);
}

VirtualClock::~VirtualClock() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  stallWake_.notify_all();
  if (stallWatch_.joinable()) {
    stallWatch_.join();
  }
}

std::int64_t VirtualClock::WallSeconds() const {
  return FloorSeconds(wallBaseMs_.load() + elapsedMs_.load());
}

LocalDateTime VirtualClock::LocalNow() const {
  const std::time_t shifted = static_cast<std::time_t>(WallSeconds() + utcOffsetSeconds_);
  std::tm broken{};
  if (gmtime_r(&shifted, &broken) == nullptr) {
    return LocalDateTime{};
  }
  return ToLocalDateTime(broken);
}

std::uint32_t VirtualClock::TickCountMs() const {
  return tickBaseMs_ + static_cast<std::uint32_t>(elapsedMs_.load());
}

void VirtualClock::SleepMs(std::uint32_t ms) {
  LockstepSleep(*this, ms);
}

std::uint32_t VirtualClock::MsToNextWallSecond() const {
  const std::int64_t wallMs = wallBaseMs_.load() + elapsedMs_.load();
  return static_cast<std::uint32_t>(1000 - (wallMs - FloorSeconds(wallMs) * 1000));
}

void VirtualClock::Advance(std::uint32_t ms) {
  std::unique_lock lock(mutex_);
  elapsedMs_.fetch_add(ms);
  ReleaseDueLocked();
  DispatchLocked();
  HandOverTurn(lock, nullptr);
}

void VirtualClock::SetWallSeconds(std::int64_t seconds) {
  wallBaseMs_.store(seconds * 1000 - elapsedMs_.load());
}

LockstepParticipant* VirtualClock::Enrol(std::string name) {
  std::unique_lock lock(mutex_);
  TurnSignal* signal = nullptr;
  if (freeSignals_.empty()) {
    signal = &signals_.emplace_back(turnLook_);
  } else {
    signal = freeSignals_.back();
    freeSignals_.pop_back();
  }
  LockstepParticipant& participant =
      participants_.emplace_back(std::move(name), enrolled_++, *signal);
  ready_.push_back(&participant);
  DispatchLocked();
  HandOverTurn(lock, nullptr);
  return &participant;
}

void VirtualClock::Begin(LockstepParticipant& participant) {
  BindCurrentThread({this, &participant});
  std::unique_lock lock(mutex_);
  AwaitTurn(lock, participant);
}

void VirtualClock::End(LockstepParticipant& participant) {
  if (CurrentLockstepBinding().participant == &participant) {
    BindCurrentThread({});
  }
  std::unique_lock lock(mutex_);
  if (running_ == &participant) {
    running_ = nullptr;
  }
  ready_.erase(std::remove(ready_.begin(), ready_.end(), &participant), ready_.end());
  freeSignals_.push_back(&participant.signal);
  participants_.remove_if([&](const LockstepParticipant& p) { return &p == &participant; });
  DispatchLocked();
  HandOverTurn(lock, nullptr);
}

bool VirtualClock::Block(LockstepParticipant& participant, std::optional<std::int64_t> deadlineMs) {
  std::unique_lock lock(mutex_);
  if (participant.wakePending) {
    participant.wakePending = false;
    return false;
  }
  if (KeepsTurnUntilLocked(participant, deadlineMs)) {
    return true;
  }
  participant.state = LockstepParticipant::State::kBlocked;
  participant.deadline = deadlineMs;
  participant.releasedByDeadline = false;
  if (running_ == &participant) {
    running_ = nullptr;
  }
  DispatchLocked();
  // Having handed the turn over, the participant sleeps on its own signal before it takes the
  // clock's lock again: the one it woke finds the lock free.
  if (HandOverTurn(lock, &participant)) {
    participant.signal.Await();
    lock.lock();
  }
  AwaitTurn(lock, participant);
  participant.wakePending = false;
  return participant.releasedByDeadline;
}

// The participant that would block only to be given the turn straight back keeps it: nobody is
// ready, time runs, and no other deadline comes before or with its own (a participant with the
// same deadline and an earlier enrolment would go first). Time then moves to that deadline, as
// dispatching would move it, without the round through the ready queue; this is the step of
// every short sleep of a thread that computes while the others wait.
bool VirtualClock::KeepsTurnUntilLocked(LockstepParticipant& participant,
                                        std::optional<std::int64_t> deadlineMs) {
  if (!deadlineMs || running_ != &participant || !ready_.empty() || timeHeld_) {
    return false;
  }
  for (const LockstepParticipant& p : participants_) {
    if (&p != &participant && p.state == LockstepParticipant::State::kBlocked && p.deadline &&
        *p.deadline <= *deadlineMs) {
      return false;
    }
  }
  if (*deadlineMs > elapsedMs_.load()) {
    elapsedMs_.store(*deadlineMs);
  }
  ++turns_;
  return true;
}

void VirtualClock::Wake(LockstepParticipant& participant) {
  std::unique_lock lock(mutex_);
  switch (participant.state) {
    case LockstepParticipant::State::kBlocked:
      MakeReadyLocked(participant, false);
      DispatchLocked();
      HandOverTurn(lock, nullptr);
      break;
    case LockstepParticipant::State::kRunning:
      participant.wakePending = true;
      break;
    case LockstepParticipant::State::kReady:
      break;
  }
}

// Called by the participant that holds the turn: no time passes before the next dispatch,
// which releases a deadline moved to the present like any other that has come.
void VirtualClock::MoveDeadline(LockstepParticipant& participant, std::int64_t deadlineMs) {
  std::lock_guard lock(mutex_);
  if (participant.state == LockstepParticipant::State::kBlocked && participant.deadline) {
    participant.deadline = deadlineMs;
  }
}

void VirtualClock::HoldTime(bool hold) {
  std::unique_lock lock(mutex_);
  timeHeld_ = hold;
  DispatchLocked();
  HandOverTurn(lock, nullptr);
}

bool VirtualClock::IsTimeHeld() const {
  std::lock_guard lock(mutex_);
  return timeHeld_;
}

void VirtualClock::SetStallReport(StallReport report, std::uint32_t thresholdMs) {
  std::lock_guard reporting(reportMutex_);
  std::lock_guard lock(mutex_);
  stallReport_ = std::move(report);
  stallThresholdMs_ = std::max<std::uint32_t>(thresholdMs, 1);
  StartStallWatchLocked();
}

// The turn goes to the participant that became ready first; when nobody is ready, time moves
// to the earliest deadline (or, while held, every timed wait ends where it stands).
void VirtualClock::DispatchLocked() {
  if (running_ != nullptr) {
    return;
  }
  if (ready_.empty()) {
    if (timeHeld_) {
      ReleaseAllTimedLocked();
    } else {
      std::optional<std::int64_t> earliest;
      for (const LockstepParticipant& p : participants_) {
        if (p.state == LockstepParticipant::State::kBlocked && p.deadline &&
            (!earliest || *p.deadline < *earliest)) {
          earliest = p.deadline;
        }
      }
      if (earliest && *earliest > elapsedMs_.load()) {
        elapsedMs_.store(*earliest);
      }
      ReleaseDueLocked();
    }
  }
  if (ready_.empty()) {
    return;
  }
  LockstepParticipant* next = ready_.front();
  ready_.pop_front();
  GrantLocked(*next);
}

void VirtualClock::ReleaseDueLocked() {
  const std::int64_t now = elapsedMs_.load();
  ReleaseTimedLocked([now](const LockstepParticipant& p) { return *p.deadline <= now; });
}

void VirtualClock::ReleaseAllTimedLocked() {
  ReleaseTimedLocked([](const LockstepParticipant&) { return true; });
}

// Deadline and enrolment order together rank the participants strictly, so a plain sort gives
// the one order there is; the list of the released keeps its memory from turn to turn, as this
// runs at every block.
template <typename Due>
void VirtualClock::ReleaseTimedLocked(Due due) {
  released_.clear();
  for (LockstepParticipant& p : participants_) {
    if (p.state == LockstepParticipant::State::kBlocked && p.deadline && due(p)) {
      released_.push_back(&p);
    }
  }
  std::sort(released_.begin(), released_.end(), EarlierDeadline);
  for (LockstepParticipant* p : released_) {
    MakeReadyLocked(*p, true);
  }
}

void VirtualClock::MakeReadyLocked(LockstepParticipant& participant, bool byDeadline) {
  participant.state = LockstepParticipant::State::kReady;
  participant.releasedByDeadline = byDeadline;
  participant.deadline.reset();
  ready_.push_back(&participant);
}

void VirtualClock::GrantLocked(LockstepParticipant& participant) {
  participant.state = LockstepParticipant::State::kRunning;
  running_ = &participant;
  ++turns_;
  granted_ = &participant.signal;
}

// The signal of a grant goes out once the lock is let go, so that the woken thread does not
// wake only to wait for the lock. A participant that granted the turn to itself needs none.
bool VirtualClock::HandOverTurn(std::unique_lock<std::mutex>& lock, LockstepParticipant* self) {
  TurnSignal* const signal = std::exchange(granted_, nullptr);
  if (signal == nullptr || (self != nullptr && signal == &self->signal)) {
    return false;
  }
  lock.unlock();
  signal->Give();
  return true;
}

// A signal may come from an earlier grant that the participant found before it waited, or
// from the grant of an earlier owner of the signal: the turn itself decides.
void VirtualClock::AwaitTurn(std::unique_lock<std::mutex>& lock, LockstepParticipant& participant) {
  TurnSignal& signal = participant.signal;
  while (running_ != &participant) {
    lock.unlock();
    signal.Await();
    lock.lock();
  }
}

void VirtualClock::StartStallWatchLocked() {
  if (!stallWatch_.joinable()) {
    stallWatch_ = std::thread([this] { WatchForStalls(); });
  }
}

// Real time by nature: it watches how long the machine has let one participant compute.
void VirtualClock::WatchForStalls() {
  using Steady = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  std::uint64_t seenTurns = turns_;
  Steady::time_point since = Steady::now();
  bool reported = false;
  while (!closing_) {
    const auto look =
        std::chrono::milliseconds(std::clamp<std::uint32_t>(stallThresholdMs_ / 4, 1, 250));
    stallWake_.wait_for(lock, look);
    if (closing_) {
      break;
    }
    const Steady::time_point now = Steady::now();
    if (running_ == nullptr || turns_ != seenTurns) {
      seenTurns = turns_;
      since = now;
      reported = false;
      continue;
    }
    const auto heldMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
    if (reported || heldMs < stallThresholdMs_ || !stallReport_) {
      continue;
    }
    reported = true;
    const std::string name = running_->name;
    lock.unlock();
    {
      std::lock_guard reporting(reportMutex_);
      StallReport report;
      {
        std::lock_guard again(mutex_);
        report = stallReport_;
      }
      if (report) {
        report(name, static_cast<std::uint32_t>(heldMs));
      }
    }
    lock.lock();
  }
}

}  // namespace platform
