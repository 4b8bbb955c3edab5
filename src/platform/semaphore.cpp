#include "platform/semaphore.h"

#include <algorithm>

namespace platform {

Semaphore::Semaphore(int initial, int maximum)
    : count_(std::clamp(initial, 0, std::max(maximum, 1))), maximum_(std::max(maximum, 1)) {}

bool Semaphore::Wait(std::uint32_t timeoutMs) {
  return WaitForSignal(timeoutMs);
}

bool Semaphore::TryWait() {
  auto lock = LockState();
  return TakeSignalLocked();
}

bool Semaphore::Release(int count) {
  auto lock = LockState();
  if (count < 1 || count > maximum_ - count_) {
    return false;
  }
  count_ += count;
  WakeWaitersLocked();
  return true;
}

bool Semaphore::TakeSignalLocked() {
  if (count_ == 0) {
    return false;
  }
  --count_;
  return true;
}

}  // namespace platform
