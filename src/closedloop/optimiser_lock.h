// The process-wide optimiser lock: at most one minimisation (powell or amoeba) runs at a time in
// the whole program, so the end-of-induction Hill fit and the Bayesian estimator never minimise
// together. The application creates one COptimiserLock at start-up and hands it to every
// session, which passes it to its estimators; there is no hidden global instance.
//
// Threads: every operation may be called from any thread. The lock belongs to no thread.
#pragma once

#include <cstdint>

#include "closedloop/minimiser_types.h"
#include "platform/semaphore.h"

class COptimiserLock {
 public:
  // While the lock is busy the stop request is asked at this interval.
  static constexpr std::uint32_t kStopPollMs = 20;

  COptimiserLock() = default;
  COptimiserLock(const COptimiserLock&) = delete;
  COptimiserLock& operator=(const COptimiserLock&) = delete;

  // Takes the lock, waiting while another minimisation holds it. The stop request is asked
  // only while the lock is busy, every kStopPollMs; false when it ended the wait.
  bool Acquire(const MinimiserStopRequest& stopRequested);
  void Release();

 private:
  platform::Semaphore semaphore_{1, 1};
};

// Holds the lock for the life of the object if it could be taken.
class COptimiserLockHolder {
 public:
  COptimiserLockHolder(COptimiserLock& lock, const MinimiserStopRequest& stopRequested);
  ~COptimiserLockHolder();
  COptimiserLockHolder(const COptimiserLockHolder&) = delete;
  COptimiserLockHolder& operator=(const COptimiserLockHolder&) = delete;

  bool IsHeld() const { return held_; }

 private:
  COptimiserLock& lock_;
  bool held_;
};
