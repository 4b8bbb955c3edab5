#include "session/sample_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SampleRecord At(std::int32_t time, float bis) {
  SampleRecord record;
  record.time = time;
  record[SampleRecord::kBis] = bis;
  return record;
}

TEST(SampleHistoryTest, ReadersWalkBothWaysWithoutRemovingAndClearEmptiesEverything) {
  CSampleHistory history;
  for (std::int32_t t = 1; t <= 3; ++t) {
    ASSERT_TRUE(history.Append(At(t, 40.0f + static_cast<float>(t))));
  }
  EXPECT_EQ(history.Count(), 3u);
  EXPECT_EQ(history.Newest()->time, 3);
  EXPECT_EQ(history.Newest(2)->time, 1);
  EXPECT_FALSE(history.Newest(3).has_value());

  std::vector<std::int32_t> newestTwo;
  history.ForEachNewestFirst([&](const SampleRecord& record) {
    newestTwo.push_back(record.time);
    return newestTwo.size() < 2;
  });
  EXPECT_EQ(newestTwo, (std::vector<std::int32_t>{3, 2}));
  std::vector<float> bis;
  history.ForEachOldestFirst([&](const SampleRecord& record) {
    bis.push_back(record[SampleRecord::kBis]);
    return true;
  });
  EXPECT_EQ(bis, (std::vector<float>{41.0f, 42.0f, 43.0f}));
  EXPECT_EQ(history.Count(), 3u);

  history.SetSampleEvent(2);
  history.SetSampleEvent(CSampleHistory::kEventCount);  // no such variable: ignored
  EXPECT_TRUE(history.SampleEvent(2).IsSet());
  history.Clear();
  EXPECT_EQ(history.Count(), 0u);
  EXPECT_FALSE(history.SampleEvent(2).IsSet());
}

}  // namespace
