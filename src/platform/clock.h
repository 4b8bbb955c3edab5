// The clock seam: wall-clock seconds, local date and time, a 32-bit millisecond tick count and
// sleeping. Every class of the core that reads time or sleeps takes the Clock it is given, so a
// session can run on the real clock or on a virtual one in which time moves in lockstep with
// the session's threads.
//
// Threads: every operation of every implementation may be called from any thread.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

class Lockstep;

// A broken-down local date and time. month is 1-12, day 1-31, dayOfWeek 0-6 with 0 = Sunday.
struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int dayOfWeek = 0;

  bool operator==(const LocalDateTime&) const = default;
};

// Converts the C library's broken-down time (tm_year since 1900, tm_mon 0-11) to the fields
// above.
LocalDateTime ToLocalDateTime(const std::tm& broken);

class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds since the epoch, as time() gives them.
  virtual std::int64_t WallSeconds() const = 0;
  // The wall-clock time broken down as local date and time. All fields are 0 when the time
  // cannot be broken down (a wall time beyond the calendar's range).
  virtual LocalDateTime LocalNow() const = 0;
  // Milliseconds of a free-running counter that wraps from 2^32 - 1 to 0 (every 49.7 days).
  // Compare tick counts only through TickElapsedMs and TickReached.
  virtual std::uint32_t TickCountMs() const = 0;
  // Lets at least `ms` milliseconds pass; 0 gives the processor to other threads.
  virtual void SleepMs(std::uint32_t ms) = 0;

  // Milliseconds until the wall clock starts its next second (1..1000): a loop that has
  // nothing to do before the next session second sleeps that long.
  virtual std::uint32_t MsToNextWallSecond() const = 0;

  // The lockstep of a virtual clock, through which the session's threads take part in its
  // time (lockstep.h); null for the real clock, on which every thread runs as it likes.
  virtual Lockstep* GetLockstep() { return nullptr; }
};

// Milliseconds from tick count `from` to tick count `to`, right across the wrap at 2^32 as long
// as less than 2^32 ms lie between them.
constexpr std::uint32_t TickElapsedMs(std::uint32_t from, std::uint32_t to) {
  return to - from;
}

// True once `now` has reached or passed `deadline`. Correct across the wrap at 2^32 for
// deadlines less than 2^31 ms (24.8 days) before or after `now`.
constexpr bool TickReached(std::uint32_t now, std::uint32_t deadline) {
  return static_cast<std::int32_t>(now - deadline) >= 0;
}

}  // namespace platform
