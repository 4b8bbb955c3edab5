// A clock in which time moves only as the threads of the session let it: the lockstep of
// lockstep.h. Tests, headless batch runs and studies use it, so that hours of a session pass in
// moments, every time is known in advance, and the same options write the same files byte for
// byte under any load. A test may also move the time itself (Advance).
//
// Wall time and tick count move together, millisecond by millisecond (sub-second remainders
// are kept, so ten sleeps of 100 ms make one wall-clock second). Local time is the wall time
// shifted by a fixed offset from UTC and broken down as UTC: no time-zone database, no daylight
// saving change, the same result on every machine.
//
// Threads: every operation may be called from any thread. The clock must outlive every thread
// that takes part in it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/lockstep.h"
#include "platform/turn_signal.h"

namespace platform {

class VirtualClock final : public Clock, public Lockstep {
 public:
  // Starts at wall time `wallSeconds` (seconds since the epoch) and tick count `tickCountMs`
  // (start it just below 2^32 to try the wrap-around). `utcOffsetSeconds` is added to the wall
  // time before it is broken down for LocalNow (3600 for a zone one hour east of UTC).
  explicit VirtualClock(std::int64_t wallSeconds = 0, std::uint32_t tickCountMs = 0,
                        std::int32_t utcOffsetSeconds = 0);
  ~VirtualClock() override;

  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  std::int64_t WallSeconds() const override;
  LocalDateTime LocalNow() const override;
  std::uint32_t TickCountMs() const override;
  // Lets `ms` of session time pass for the calling thread (see lockstep.h); 0 lets the other
  // participants that are ready now run first.
  void SleepMs(std::uint32_t ms) override;
  std::uint32_t MsToNextWallSecond() const override;
  Lockstep* GetLockstep() override { return this; }

  // Moves wall time and tick count on by `ms`; participants whose deadline passes wake.
  void Advance(std::uint32_t ms);
  // Sets the wall clock to the start of second `seconds`, as when the user sets the computer's
  // clock; the tick count does not move.
  void SetWallSeconds(std::int64_t seconds);

  // --- Lockstep
  std::int64_t NowMs() const override { return elapsedMs_.load(); }
  LockstepParticipant* Enrol(std::string name) override;
  void Begin(LockstepParticipant& participant) override;
  void End(LockstepParticipant& participant) override;
  bool Block(LockstepParticipant& participant, std::optional<std::int64_t> deadlineMs) override;
  void Wake(LockstepParticipant& participant) override;
  void MoveDeadline(LockstepParticipant& participant, std::int64_t deadlineMs) override;
  void HoldTime(bool hold) override;
  bool IsTimeHeld() const override;
  void SetStallReport(StallReport report, std::uint32_t thresholdMs) override;

 private:
  friend class LockstepParticipant;

  bool KeepsTurnUntilLocked(LockstepParticipant& participant,
                            std::optional<std::int64_t> deadlineMs);
  void DispatchLocked();
  void ReleaseDueLocked();
  void ReleaseAllTimedLocked();
  template <typename Due>
  void ReleaseTimedLocked(Due due);
  void MakeReadyLocked(LockstepParticipant& participant, bool byDeadline);
  void GrantLocked(LockstepParticipant& participant);
  // Lets the lock go and signals the participant granted the turn meanwhile, unless there is
  // none or it is `self`; true when the lock was let go.
  bool HandOverTurn(std::unique_lock<std::mutex>& lock, LockstepParticipant* self);
  void AwaitTurn(std::unique_lock<std::mutex>& lock, LockstepParticipant& participant);
  void StartStallWatchLocked();
  void WatchForStalls();

  std::atomic<std::int64_t> elapsedMs_{0};
  std::atomic<std::int64_t> wallBaseMs_;
  const std::uint32_t tickBaseMs_;
  const std::int32_t utcOffsetSeconds_;
  TurnSignal::Look turnLook_;  // how long participants look for their turns

  mutable std::mutex mutex_;
  std::list<LockstepParticipant> participants_;  // in the order of enrolment
  std::deque<LockstepParticipant*> ready_;
  std::vector<LockstepParticipant*> released_;  // ReleaseTimedLocked's, kept for its memory
  LockstepParticipant* running_ = nullptr;
  // The signals that hand participants their turns belong to the clock and pass from
  // participants that ended to new ones, so one given after the lock is let go never outlives
  // its object.
  std::deque<TurnSignal> signals_;
  std::vector<TurnSignal*> freeSignals_;
  TurnSignal* granted_ = nullptr;  // the signal HandOverTurn has yet to give
  std::uint64_t enrolled_ = 0;
  bool timeHeld_ = false;

  // The stall watch: a real-time thread that looks at who holds the turn.
  std::mutex reportMutex_;  // held while a report runs, so a replaced one is never called
  StallReport stallReport_;
  std::uint32_t stallThresholdMs_ = kDefaultStallThresholdMs;
  std::uint64_t turns_ = 0;  // grants so far, so the watch sees a turn that never ends
  std::thread stallWatch_;
  std::condition_variable stallWake_;
  bool closing_ = false;
};

}  // namespace platform
