#include "platform/waitable.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {

namespace {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

Deadline DeadlineAfter(std::uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) {
    return std::nullopt;
  }
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Waits on `condition` until `ready` holds or the deadline passes; returns the last `ready`.
template <typename Ready>
bool WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               const Deadline& deadline, Ready ready) {
  if (!deadline) {
    condition.wait(lock, ready);
    return true;
  }
  return condition.wait_until(lock, *deadline, ready);
}

}  // namespace

// One thread waiting for several objects. Every object it waits for holds a pointer to it and
// raises its flag when signalled; the waiter then tries the objects again. Lock order: an
// object's state lock, then the waiter's lock, never the other way round.
class Waitable::GroupWaiter {
 public:
  void Wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_one();
  }

  // Waits until woken or the deadline passes; clears the flag for the next round.
  bool WaitForWake(const Deadline& deadline) {
    std::unique_lock lock(mutex_);
    const bool woken = WaitUntil(wake_, lock, deadline, [this] { return woken_; });
    woken_ = false;
    return woken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

void Waitable::WakeWaitersLocked() {
  signalled_.notify_all();
  for (GroupWaiter* waiter : groupWaiters_) {
    waiter->Wake();
  }
}

bool Waitable::WaitForSignal(std::uint32_t timeoutMs) {
  const Deadline deadline = DeadlineAfter(timeoutMs);
  std::unique_lock lock(mutex_);
  return WaitUntil(signalled_, lock, deadline, [this] { return TakeSignalLocked(); });
}

void Waitable::Register(GroupWaiter* waiter) {
  std::lock_guard lock(mutex_);
  groupWaiters_.push_back(waiter);
}

void Waitable::Unregister(GroupWaiter* waiter) {
  std::lock_guard lock(mutex_);
  const auto found = std::find(groupWaiters_.begin(), groupWaiters_.end(), waiter);
  if (found != groupWaiters_.end()) {
    groupWaiters_.erase(found);
  }
}

namespace {

bool IsValidList(std::span<Waitable* const> objects) {
  return !objects.empty() &&
         std::none_of(objects.begin(), objects.end(), [](Waitable* o) { return o == nullptr; });
}

}  // namespace

// The waiter registers with every object before the first try, so a signal given between a try
// and the wait still raises the waiter's flag and is never missed.
int WaitForAny(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
  if (!IsValidList(objects)) {
    return kWaitFailed;
  }
  const Deadline deadline = DeadlineAfter(timeoutMs);
  Waitable::GroupWaiter waiter;
  for (Waitable* object : objects) {
    object->Register(&waiter);
  }
  int result = kWaitTimeout;
  do {
    for (std::size_t i = 0; i < objects.size() && result == kWaitTimeout; ++i) {
      auto lock = objects[i]->LockState();
      if (objects[i]->TakeSignalLocked()) {
        result = static_cast<int>(i);
      }
    }
  } while (result == kWaitTimeout && waiter.WaitForWake(deadline));
  for (Waitable* object : objects) {
    object->Unregister(&waiter);
  }
  return result;
}

}  // namespace platform
