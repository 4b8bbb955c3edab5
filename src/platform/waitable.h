// The common base of the objects a thread can wait for (Semaphore, Event), and the wait for the
// first of several of them.
//
// Waiting blocks on condition variables; a signal given by any thread wakes every thread that
// waits for the object, alone or among others, without polling. A thread that takes part in a
// lockstep clock (lockstep.h) waits through it: its time-outs run on session time and its wait
// gives the turn to the other participants. Any other thread's time-outs run on the real
// steady clock.
//
// Threads: every operation may be called from any thread. An object must outlive every wait
// for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

// Time-out value for waiting without limit.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
// WaitForAny: the time-out passed and none of the objects was signalled.
inline constexpr int kWaitTimeout = -1;
// WaitForAny: called with no objects or with a null pointer among them.
inline constexpr int kWaitFailed = -2;

class Waitable {
 public:
  virtual ~Waitable() = default;

  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // Whoever waits for several objects, or on a lockstep clock (waitable.cpp).
  class Waiter;

 protected:
  Waitable() = default;

  // Takes the object's signal when it has one and says whether it did (a semaphore gives one
  // count, an auto-reset event resets, a manual-reset event stays set). Called with the state
  // lock held.
  virtual bool TakeSignalLocked() = 0;

  // Locks the state that TakeSignalLocked reads.
  std::unique_lock<std::mutex> LockState() const { return std::unique_lock(mutex_); }
  // Wakes every thread that waits for this object. Call with the state lock held, after the
  // object became signalled.
  void WakeWaitersLocked();
  // Waits up to `timeoutMs` (kInfinite: without limit) for the signal and takes it.
  bool WaitForSignal(std::uint32_t timeoutMs);

 private:
  friend class WaitingRoom;

  void Register(Waiter* waiter);
  void Unregister(Waiter* waiter);

  mutable std::mutex mutex_;
  std::condition_variable signalled_;
  std::vector<Waiter*> waiters_;
};

// Waits up to `timeoutMs` (kInfinite: without limit) until one of `objects` is signalled, takes
// that signal and returns its index; when several are signalled, the lowest index wins and the
// others keep their signals. Returns kWaitTimeout after the time-out, kWaitFailed for an empty
// list or a null entry.
int WaitForAny(std::span<Waitable* const> objects, std::uint32_t timeoutMs);

}  // namespace platform
