#include "platform/virtual_clock.h"

#include <ctime>
#include <thread>

namespace platform {

namespace {

// Whole seconds of a millisecond count, rounded towards minus infinity so that times before
// the epoch break down like time() values.
std::int64_t FloorSeconds(std::int64_t ms) {
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace

VirtualClock::VirtualClock(std::int64_t wallSeconds, std::uint32_t tickCountMs,
                           std::int32_t utcOffsetSeconds)
    : wallMs_(wallSeconds * 1000), tickCountMs_(tickCountMs), utcOffsetSeconds_(utcOffsetSeconds) {}

std::int64_t VirtualClock::WallSeconds() const {
  std::lock_guard lock(mutex_);
  return FloorSeconds(wallMs_);
}

LocalDateTime VirtualClock::LocalNow() const {
  const std::time_t shifted = static_cast<std::time_t>(WallSeconds() + utcOffsetSeconds_);
  std::tm broken{};
  if (gmtime_r(&shifted, &broken) == nullptr) {
    return LocalDateTime{};
  }
  return ToLocalDateTime(broken);
}

std::uint32_t VirtualClock::TickCountMs() const {
  std::lock_guard lock(mutex_);
  return tickCountMs_;
}

void VirtualClock::SleepMs(std::uint32_t ms) {
  Advance(ms);
  std::this_thread::yield();
}

void VirtualClock::Advance(std::uint32_t ms) {
  std::lock_guard lock(mutex_);
  wallMs_ += ms;
  tickCountMs_ += ms;
}

void VirtualClock::SetWallSeconds(std::int64_t seconds) {
  std::lock_guard lock(mutex_);
  wallMs_ = seconds * 1000;
}

}  // namespace platform
