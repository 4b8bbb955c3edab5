#include <gtest/gtest.h>

#include <ctime>
#include <thread>
#include <vector>

#include "platform/system_clock.h"
#include "platform/virtual_clock.h"

namespace {

using platform::LocalDateTime;
using platform::TickElapsedMs;
using platform::TickReached;
using platform::VirtualClock;

constexpr std::uint32_t kJustBelowWrap = 0xFFFFFFF0u;

struct TickCase {
  std::uint32_t now;
  std::uint32_t deadline;
  bool reached;
};

TEST(TickArithmetic, DeadlinesAcrossTheWrap) {
  const TickCase cases[] = {
      {kJustBelowWrap, kJustBelowWrap + 20, false},  // deadline itself lies past the wrap
      {0x00000003u, kJustBelowWrap + 20, false},     // wrapped, 1 ms short
      {0x00000004u, kJustBelowWrap + 20, true},      // exactly on the deadline
      {0x00000100u, kJustBelowWrap + 20, true},      // wrapped and passed
      {0xFFFFFFFFu, 0x00000001u, false},             // now before the wrap, deadline after
      {0x00000010u, 0xFFFFFFF0u, true},              // deadline before the wrap, now after
      {0x80000000u, 0x00000000u, false},             // 2^31 apart: no longer comparable
      {0x7FFFFFFFu, 0x00000000u, true},              // 2^31 - 1 ms after the deadline
  };
  for (const TickCase& c : cases) {
    EXPECT_EQ(TickReached(c.now, c.deadline), c.reached) << std::hex << c.now << " " << c.deadline;
  }
}

TEST(TickArithmetic, ElapsedAcrossTheWrap) {
  EXPECT_EQ(TickElapsedMs(kJustBelowWrap, 0x00000010u), 0x20u);
  EXPECT_EQ(TickElapsedMs(0xFFFFFFFFu, 0x00000000u), 1u);
  EXPECT_EQ(TickElapsedMs(1000u, 1500u), 500u);
}

TEST(VirtualClock, SleepingMovesTicksAndWallTimeAtOnce) {
  VirtualClock clock(1'000'000'000, kJustBelowWrap);
  const std::uint32_t start = clock.TickCountMs();
  const std::uint32_t deadline = start + 1500;
  clock.SleepMs(1000);
  EXPECT_FALSE(TickReached(clock.TickCountMs(), deadline));
  EXPECT_EQ(clock.WallSeconds(), 1'000'000'001);
  clock.SleepMs(499);
  EXPECT_EQ(clock.WallSeconds(), 1'000'000'001);  // 1.499 s: still in the same second
  clock.SleepMs(1);
  EXPECT_TRUE(TickReached(clock.TickCountMs(), deadline));
  EXPECT_EQ(clock.TickCountMs(), kJustBelowWrap + 1500);  // wrapped past 2^32
  EXPECT_EQ(TickElapsedMs(start, clock.TickCountMs()), 1500u);
  EXPECT_EQ(clock.WallSeconds(), 1'000'000'001);
  clock.Advance(500);
  EXPECT_EQ(clock.WallSeconds(), 1'000'000'002);
}

TEST(VirtualClock, SettingTheWallClockLeavesTheTicks) {
  VirtualClock clock(500, 42);
  clock.Advance(700);
  clock.SetWallSeconds(100);
  EXPECT_EQ(clock.WallSeconds(), 100);
  EXPECT_EQ(clock.TickCountMs(), 742u);
  clock.Advance(999);
  EXPECT_EQ(clock.WallSeconds(), 100);  // the sub-second part restarted at the set second
}

TEST(VirtualClock, LocalTimeIsUtcShiftedByTheOffset) {
  // 2001-10-19 23:30:15 UTC, a Friday.
  const std::int64_t wall = 1003534215;
  EXPECT_EQ(VirtualClock(wall).LocalNow(), (LocalDateTime{2001, 10, 19, 23, 30, 15, 5}));
  EXPECT_EQ(VirtualClock(wall, 0, 3600).LocalNow(), (LocalDateTime{2001, 10, 20, 0, 30, 15, 6}));
  EXPECT_EQ(VirtualClock(0).LocalNow(), (LocalDateTime{1970, 1, 1, 0, 0, 0, 4}));
}

TEST(SystemClock, AgreesWithTheSystem) {
  platform::SystemClock clock;
  const std::int64_t before = std::time(nullptr);
  const std::int64_t wall = clock.WallSeconds();
  EXPECT_GE(wall, before);
  EXPECT_LE(wall, std::time(nullptr) + 1);  // time() reads a coarser clock that lags a little

  const LocalDateTime local = clock.LocalNow();
  EXPECT_GE(local.year, 2024);
  EXPECT_TRUE(local.month >= 1 && local.month <= 12);
  EXPECT_TRUE(local.dayOfWeek >= 0 && local.dayOfWeek <= 6);

  const std::uint32_t start = clock.TickCountMs();
  clock.SleepMs(20);
  EXPECT_GE(TickElapsedMs(start, clock.TickCountMs()), 20u);
}

}  // namespace
