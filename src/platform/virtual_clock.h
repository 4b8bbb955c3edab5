// A clock in which time moves only when someone sleeps on it or a test advances it: sleeping
// returns at once after moving the time on. Tests and headless batch runs use it so that hours
// of a session pass in moments and every time is known in advance.
//
// Wall time and tick count move together, millisecond by millisecond (sub-second remainders
// are kept, so ten sleeps of 100 ms make one wall-clock second). Local time is the wall time
// shifted by a fixed offset from UTC and broken down as UTC: no time-zone database, no daylight
// saving change, the same result on every machine.
//
// Threads: every operation may be called from any thread. Several threads may sleep on one
// virtual clock at once; each sleep moves the shared time on by its own length.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace platform {

class VirtualClock final : public Clock {
 public:
  // Starts at wall time `wallSeconds` (seconds since the epoch) and tick count `tickCountMs`
  // (start it just below 2^32 to try the wrap-around). `utcOffsetSeconds` is added to the wall
  // time before it is broken down for LocalNow (3600 for a zone one hour east of UTC).
  explicit VirtualClock(std::int64_t wallSeconds = 0, std::uint32_t tickCountMs = 0,
                        std::int32_t utcOffsetSeconds = 0);

  std::int64_t WallSeconds() const override;
  LocalDateTime LocalNow() const override;
  std::uint32_t TickCountMs() const override;
  // Moves the time on by `ms` at once, then yields the processor so that threads spinning on
  // a virtual clock still let the others run.
  void SleepMs(std::uint32_t ms) override;
  bool IsVirtual() const override { return true; }

  // Moves wall time and tick count on by `ms`.
  void Advance(std::uint32_t ms);
  // Sets the wall clock to the start of second `seconds`, as when the user sets the computer's
  // clock; the tick count does not move.
  void SetWallSeconds(std::int64_t seconds);

 private:
  mutable std::mutex mutex_;
  std::int64_t wallMs_;
  std::uint32_t tickCountMs_;
  const std::int32_t utcOffsetSeconds_;
};

}  // namespace platform
