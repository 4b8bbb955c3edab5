#include "platform/turn_signal.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// The state word is the futex: a sleeper sleeps only while it still reads kAsleep, so a signal
// given between its last look and its sleep is never missed.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
          nullptr, 0);
}

void FutexWakeOne(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
          nullptr, 0);
}

void RelaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

TurnSignal::TurnSignal(Look& look) : look_(look) {}

void TurnSignal::SetLookForThisProcess(Look& look) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int processors =
      sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  double load = 0.0;
  const std::optional<double> loadAverage =
      getloadavg(&load, 1) == 1 ? std::optional(load) : std::nullopt;
  look.mostLookers = LookersFor(processors, loadAverage);
  look.length = look.mostLookers > 0 ? kLookLength : std::chrono::nanoseconds::zero();
}

int TurnSignal::LookersFor(int processors, std::optional<double> loadAverage) {
  if (!loadAverage || !std::isfinite(*loadAverage) || processors < 2) {
    return 0;
  }
  const double idle = static_cast<double>(processors - 1) - std::max(*loadAverage, 0.0);
  if (idle < 1.0) {
    return 0;
  }
  return idle >= kMostLookers ? kMostLookers : static_cast<int>(idle);
}

void TurnSignal::Give() {
  if (state_.exchange(kGiven, std::memory_order_acq_rel) == kAsleep) {
    FutexWakeOne(state_);
  }
}

// A waiter whose turn came too late for its look the last time sleeps at once the next time,
// until a sleep shows that the turn now comes back within a look: a thread that waits a long
// while (a loop waiting for its next second) does not burn a processor for nothing at every
// wait, and one that hands the turn to and fro keeps its look.
void TurnSignal::Await() {
  if (TryTake()) {
    return;
  }
  if (!looking_) {
    const auto start = std::chrono::steady_clock::now();
    Sleep();
    looking_ = std::chrono::steady_clock::now() - start < look_.length;
    return;
  }
  if (LookForSignal()) {
    return;
  }
  looking_ = false;
  Sleep();
}

bool TurnSignal::TryTake() {
  std::uint32_t given = kGiven;
  return state_.compare_exchange_strong(given, kIdle, std::memory_order_acq_rel);
}

// Real time by nature: the spell is how long the processor is kept for the signal. The clock
// is read only every so many looks, as reading it costs more than a look.
bool TurnSignal::LookForSignal() {
  if (look_.length <= std::chrono::nanoseconds::zero() || !MayLookNow()) {
    return false;
  }
  if (look_.lookers.fetch_add(1, std::memory_order_relaxed) >= look_.mostLookers) {
    look_.lookers.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  constexpr int kLooksPerClockReading = 64;
  auto reading = std::chrono::steady_clock::now();
  const auto until = reading + look_.length;
  bool taken = false;
  bool putOff = false;
  while (!taken && !putOff && reading < until) {
    for (int i = 0; i < kLooksPerClockReading && !taken; ++i) {
      taken = state_.load(std::memory_order_relaxed) == kGiven && TryTake();
      RelaxProcessor();
    }
    const auto previous = std::exchange(reading, std::chrono::steady_clock::now());
    putOff = reading - previous > kLoadedGap;
  }
  look_.lookers.fetch_sub(1, std::memory_order_relaxed);
  if (putOff && !taken) {
    look_.waitsWithoutLook.store(kWaitsWithoutLookWhenLoaded, std::memory_order_relaxed);
  }
  return taken;
}

// Counts down the waits that sleep at once since a looker found the machine loaded.
bool TurnSignal::MayLookNow() {
  int left = look_.waitsWithoutLook.load(std::memory_order_relaxed);
  while (left > 0) {
    if (look_.waitsWithoutLook.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return false;
    }
  }
  return true;
}

void TurnSignal::Sleep() {
  while (true) {
    std::uint32_t state = state_.load(std::memory_order_acquire);
    if (state == kGiven) {
      if (TryTake()) {
        return;
      }
      continue;
    }
    if (state == kIdle &&
        !state_.compare_exchange_strong(state, kAsleep, std::memory_order_acq_rel)) {
      continue;
    }
    FutexWait(state_, kAsleep);
  }
}

}  // namespace platform
