// A counting semaphore with a maximum count and timed waits. It belongs to no thread: any
// thread may release a count that another thread took. The system's one-count locks rely on
// that (a pump's pause takes its device lock on one thread and the resume releases it on
// another); the same thread cannot take a one-count semaphore twice.
//
// Threads: every operation may be called from any thread. Timed waits run on session time for a
// thread that takes part in a lockstep clock, else on the real steady clock (see waitable.h).
#pragma once

#include <cstdint>

#include "platform/waitable.h"

namespace platform {

class Semaphore final : public Waitable {
 public:
  // A maximum below 1 counts as 1; the initial count is brought into 0..maximum.
  Semaphore(int initial, int maximum);

  // Takes one count, waiting up to `timeoutMs` (kInfinite: without limit) for one to be
  // released. False after the time-out.
  bool Wait(std::uint32_t timeoutMs);
  // Takes one count if one is free at once.
  bool TryWait();
  // Gives back `count` counts. False, and nothing is released, when `count` is below 1 or the
  // count would rise above the maximum.
  bool Release(int count = 1);

 private:
  bool TakeSignalLocked() override;

  int count_;
  const int maximum_;
};

}  // namespace platform
