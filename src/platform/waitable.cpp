#include "platform/waitable.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/lockstep.h"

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

// Someone waiting for several objects, or for one on a lockstep clock. Every object it waits
// for holds a pointer to it and wakes it when signalled; the waiter then tries the objects
// again. Lock order: an object's state lock, then the waiter's (or the clock's) lock, never the
// other way round.
class Waitable::Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void Wake() = 0;
};

namespace {

class RealTimeWaiter final : public Waitable::Waiter {
 public:
  void Wake() override {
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

class LockstepWaiter final : public Waitable::Waiter {
 public:
  explicit LockstepWaiter(LockstepBinding binding) : binding_(binding) {}
  void Wake() override { binding_.lockstep->Wake(*binding_.participant); }

 private:
  const LockstepBinding binding_;
};

bool IsValidList(std::span<Waitable* const> objects) {
  return !objects.empty() &&
         std::none_of(objects.begin(), objects.end(), [](Waitable* o) { return o == nullptr; });
}

}  // namespace

// The waits of waitable.h, both kinds, with access to the objects' signals.
class WaitingRoom {
 public:
  static int TryTakeAny(std::span<Waitable* const> objects) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      auto lock = objects[i]->LockState();
      if (objects[i]->TakeSignalLocked()) {
        return static_cast<int>(i);
      }
    }
    return kWaitTimeout;
  }

  // The waiter registers with every object before the first try, so a signal given between a
  // try and the wait still wakes it and is never missed.
  static int WaitInRealTime(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
    const Deadline deadline = DeadlineAfter(timeoutMs);
    RealTimeWaiter waiter;
    Register(objects, &waiter);
    int result = kWaitTimeout;
    do {
      result = TryTakeAny(objects);
    } while (result == kWaitTimeout && waiter.WaitForWake(deadline));
    Unregister(objects, &waiter);
    return result;
  }

  // The deadline is one of session time; when it lets the participant go, the objects get a
  // last look, as a signal given at that very instant still counts.
  static int WaitInLockstep(LockstepBinding binding, std::span<Waitable* const> objects,
                            std::uint32_t timeoutMs) {
    Lockstep& lockstep = *binding.lockstep;
    std::optional<std::int64_t> deadline;
    if (timeoutMs != kInfinite) {
      deadline = lockstep.NowMs() + timeoutMs;
    }
    // A signal that is there already is taken without the waiter, which a signal given
    // meanwhile would only wake for nothing.
    int result = TryTakeAny(objects);
    if (result != kWaitTimeout) {
      return result;
    }
    LockstepWaiter waiter(binding);
    Register(objects, &waiter);
    result = TryTakeAny(objects);
    while (result == kWaitTimeout && !(deadline && lockstep.NowMs() >= *deadline)) {
      const bool timedOut = lockstep.Block(*binding.participant, deadline);
      result = TryTakeAny(objects);
      if (timedOut) {
        break;
      }
    }
    Unregister(objects, &waiter);
    return result;
  }

 private:
  static void Register(std::span<Waitable* const> objects, Waitable::Waiter* waiter) {
    for (Waitable* object : objects) {
      object->Register(waiter);
    }
  }
  static void Unregister(std::span<Waitable* const> objects, Waitable::Waiter* waiter) {
    for (Waitable* object : objects) {
      object->Unregister(waiter);
    }
  }
};

void Waitable::WakeWaitersLocked() {
  signalled_.notify_all();
  for (Waiter* waiter : waiters_) {
    waiter->Wake();
  }
}

bool Waitable::WaitForSignal(std::uint32_t timeoutMs) {
  if (const LockstepBinding binding = CurrentLockstepBinding(); binding.lockstep != nullptr) {
    Waitable* self = this;
    return WaitingRoom::WaitInLockstep(binding, std::span(&self, 1), timeoutMs) == 0;
  }
  const Deadline deadline = DeadlineAfter(timeoutMs);
  std::unique_lock lock(mutex_);
  return WaitUntil(signalled_, lock, deadline, [this] { return TakeSignalLocked(); });
}

void Waitable::Register(Waiter* waiter) {
  std::lock_guard lock(mutex_);
  waiters_.push_back(waiter);
}

void Waitable::Unregister(Waiter* waiter) {
  std::lock_guard lock(mutex_);
  const auto found = std::find(waiters_.begin(), waiters_.end(), waiter);
  if (found != waiters_.end()) {
    waiters_.erase(found);
  }
}

int WaitForAny(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
  if (!IsValidList(objects)) {
    return kWaitFailed;
  }
  if (const LockstepBinding binding = CurrentLockstepBinding(); binding.lockstep != nullptr) {
    return WaitingRoom::WaitInLockstep(binding, objects, timeoutMs);
  }
  return WaitingRoom::WaitInRealTime(objects, timeoutMs);
}

}  // namespace platform
