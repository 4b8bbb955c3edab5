#include "closedloop/optimiser_lock.h"

bool COptimiserLock::Acquire(const MinimiserStopRequest& stopRequested) {
  while (!semaphore_.TryWait()) {
    if (stopRequested && stopRequested()) {
      return false;
    }
    if (semaphore_.Wait(kStopPollMs)) {
      return true;
    }
  }
  return true;
}

void COptimiserLock::Release() {
  semaphore_.Release();
}

COptimiserLockHolder::COptimiserLockHolder(COptimiserLock& lock,
                                           const MinimiserStopRequest& stopRequested)
    : lock_(lock), held_(lock.Acquire(stopRequested)) {}

COptimiserLockHolder::~COptimiserLockHolder() {
  if (held_) {
    lock_.Release();
  }
}
