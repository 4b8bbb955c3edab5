// LockedCopy: a copy of a value that `mutex` guards, taken while holding it. The inspection
// getters of the classes that keep their state under one lock (recorders, fakes) are made of it.
//
// Threads: any thread; the mutex must not be held by the caller.
#pragma once

#include <mutex>

namespace platform {

template <typename T>
T LockedCopy(std::mutex& mutex, const T& value) {
  std::lock_guard lock(mutex);
  return value;
}

}  // namespace platform
