#include "session/replay/replay_gap_watch.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Where a gap begins: more than one store interval and the margin after the record before.
TEST(ReplayGapWatch, AGapIsMoreThanAStoreIntervalAndAMinuteAndIsGivenOnce) {
  ReplayGapWatch watch;
  watch.Reset(0);
  watch.RecordApplied(100);
  EXPECT_FALSE(watch.NewGap(170, 10));  // 70 s: a store interval and the minute
  const std::optional<ReplayGap> gap = watch.NewGap(171, 10);
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->from_s, 100);
  EXPECT_EQ(gap->to_s, 171);
  EXPECT_FALSE(watch.NewGap(171, 10));  // said once
  // A record earlier than the last (the recorded time ran back) moves the start of no gap.
  watch.RecordApplied(171);
  watch.RecordApplied(50);
  EXPECT_FALSE(watch.NewGap(240, 10));
  ASSERT_TRUE(watch.NewGap(INT_MAX, 10));
  EXPECT_EQ(watch.NewGap(INT_MAX - 1, 10)->Length(), INT_MAX - 1 - 171);
  // Before any record the replay's start counts.
  watch.Reset(5);
  ASSERT_TRUE(watch.NewGap(1'000'005, 10));
  EXPECT_EQ(ReplayGapWatch::Text(ReplayGap{5, 1'000'005}),
            "Gap in the recording: no record from second 5 to second 1000005 (1000000 s)");
}

TEST(ReplayGapWatch, TheWaitEndsWhenTheRelativeTimeReachesTheSecond) {
  const struct {
    std::int32_t now;
    std::int32_t second;
    std::uint32_t msToNextSecond;
    std::uint32_t ms;
  } cases[] = {
      {10, 10, 400, 0},
      {10, 9, 400, 0},
      {10, 11, 400, 400},
      {10, 13, 1000, 3000},
      {0, INT_MAX, 1, ReplayGapWatch::kLongestWaitMs},
      {-5, 0, 250, 4250},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplayGapWatch::MsUntil(c.now, c.second, c.msToNextSecond), c.ms)
        << c.now << " " << c.second;
  }
}

}  // namespace
