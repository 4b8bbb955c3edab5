#include "platform/event.h"

#include <vector>

namespace platform {

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

void Event::Set() {
  auto lock = LockState();
  set_.store(true);
  WakeWaitersLocked();
}

void Event::Reset() {
  auto lock = LockState();
  set_.store(false);
}

bool Event::Wait(std::uint32_t timeoutMs) {
  return WaitForSignal(timeoutMs);
}

bool Event::IsSet() const {
  return set_.load();
}

bool Event::TakeSignalLocked() {
  if (!set_.load()) {
    return false;
  }
  if (!manualReset_) {
    set_.store(false);
  }
  return true;
}

int WaitForAny(std::span<Event* const> events, std::uint32_t timeoutMs) {
  const std::vector<Waitable*> objects(events.begin(), events.end());
  return WaitForAny(std::span<Waitable* const>(objects), timeoutMs);
}

}  // namespace platform
