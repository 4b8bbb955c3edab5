// The real clock: the system's wall clock and time zone for wall and local time, the steady
// (monotonic) clock for the tick count and real sleeping.
//
// Threads: stateless; every operation may be called from any thread.
#pragma once

#include "platform/clock.h"

namespace platform {

class SystemClock final : public Clock {
 public:
  std::int64_t WallSeconds() const override;
  // Broken down with the process's time zone (TZ), daylight saving included.
  LocalDateTime LocalNow() const override;
  // The low 32 bits of the steady clock in milliseconds; it never jumps when the wall clock is
  // set.
  std::uint32_t TickCountMs() const override;
  void SleepMs(std::uint32_t ms) override;
  std::uint32_t MsToNextWallSecond() const override;
};

}  // namespace platform
