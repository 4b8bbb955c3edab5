// An event: a flag that threads wait for. A manual-reset event stays set and releases every
// waiter until it is reset; an auto-reset event releases a single waiter and resets itself in
// doing so (when nobody waits, it stays set until the next wait).
//
// Threads: every operation may be called from any thread. Timed waits run on session time for a
// thread that takes part in a lockstep clock, else on the real steady clock (see waitable.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/waitable.h"

namespace platform {

class Event final : public Waitable {
 public:
  Event(bool manualReset, bool initiallySet);

  void Set();
  void Reset();
  // Waits up to `timeoutMs` (kInfinite: without limit) for the event to be set; an auto-reset
  // event is reset by the wait that it releases. False after the time-out.
  bool Wait(std::uint32_t timeoutMs);
  // The current state; takes nothing, not even from an auto-reset event.
  bool IsSet() const;

 private:
  bool TakeSignalLocked() override;

  const bool manualReset_;
  // Changed under the state lock only; atomic so that IsSet, which a minimiser asks before
  // every evaluation of its objective, reads it without taking the lock.
  std::atomic<bool> set_;
};

// WaitForAny of waitable.h for a list of events: the index of the first set event (an
// auto-reset event is reset as by Wait), kWaitTimeout after the time-out, kWaitFailed for an
// empty list or a null entry.
int WaitForAny(std::span<Event* const> events, std::uint32_t timeoutMs);

}  // namespace platform
