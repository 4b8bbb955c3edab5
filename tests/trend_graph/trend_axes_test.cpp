#include <gtest/gtest.h>

#include <vector>

#include "trend_graph/trend_test_support.h"
#include "ui/trend_graph/time_axis.h"
#include "ui/trend_graph/trend_pane_curves.h"
#include "ui/trend_graph/value_axis.h"

namespace {

using trend_test::VectorTrendSession;

TEST(TrendTimeAxis, WindowAndTickStepFollowTheNewestSample) {
  const struct {
    std::optional<std::int32_t> newest_s;
    TrendWindow window;
    std::int64_t start_s, end_s, step_s;
  } cases[] = {
      {std::nullopt, {}, 0, 900, 300},             // no samples: 0:00 to 0:15
      {0, {}, 0, 900, 300},                        // the newest sample at 0 counts as none
      {600, {}, 0, 600, 60},                       // ten minutes: one-minute ticks
      {599, {}, 0, 600, 60},                       // the end rounded up to a whole minute
      {659, {}, 0, 660, 60},                       // whole minutes counted: still ten
      {660, {}, 0, 900, 300},                      // eleven minutes: five-minute ticks
      {1000, {}, 0, 1200, 300},                    // 100..1000 widened to whole ticks
      {3600, {}, 2700, 3600, 300},                 // the last fifteen minutes of an hour
      {3600, {0, std::nullopt}, 0, 3600, 900},     // the whole hour
      {7200, {0, std::nullopt}, 0, 7200, 900},     // two hours: 8 ticks of 15 minutes
      {10000, {0, std::nullopt}, 0, 10800, 1800},  // 2.8 hours: half-hour ticks
      {86400, {0, std::nullopt}, 0, 90000, 9000},  // a day: 1800 doubled, then x2.5
      {86400, {900, 1800}, 900, 1800, 300},        // a window ending at 30 minutes
      {86400, {3600, 7200}, 3600, 7200, 900},      // an hour-long window
  };
  for (const auto& c : cases) {
    const TimeAxis axis = TimeAxis::For(c.newest_s, c.window);
    EXPECT_EQ(axis.start_s, c.start_s) << c.newest_s.value_or(-1);
    EXPECT_EQ(axis.end_s, c.end_s) << c.newest_s.value_or(-1);
    EXPECT_EQ(axis.step_s, c.step_s) << c.newest_s.value_or(-1);
  }
}

TEST(TrendTimeAxis, TickStepsBeyondHalfHoursAlternateDoublingAndTwoAndAHalf) {
  EXPECT_EQ(TimeAxis::TickStep(18000), 1800);  // 10 ticks of 30 minutes
  EXPECT_EQ(TimeAxis::TickStep(36000), 3600);  // then an hour
  EXPECT_EQ(TimeAxis::TickStep(90000), 9000);  // then 2.5 hours
  EXPECT_EQ(TimeAxis::TickStep(180000), 18000);
  EXPECT_EQ(TimeAxis::TickStep(197999), 18000);  // whole ticks counted: 10 of them
  EXPECT_EQ(TimeAxis::TickStep(198000), 45000);
  // The end of a window late in the 32-bit second range is rounded up without overflowing.
  const TimeAxis late = TimeAxis::For(2147483647, {});
  EXPECT_EQ(late.end_s, 2147483700);
  EXPECT_GT(late.end_s, late.start_s);
}

SampleRecord Sample(std::int32_t time_s, float bis, float nibp = 0) {
  SampleRecord sample;
  sample.time = time_s;
  sample[SampleRecord::kBis] = bis;
  sample[SampleRecord::kNibpMean] = nibp;
  return sample;
}

TEST(TrendValueAxis, RangeStartsAtZeroAndRisesToWholeTicks) {
  const std::vector<TrendCurve> upper = trend_graph::UpperPaneCurves();
  const struct {
    std::vector<SampleRecord> samples;
    double largest, step;
    int ticks;
  } cases[] = {
      {{}, 100, 10, 11},                                              // no data: 0 to 100
      {{Sample(10, 0), Sample(20, -1)}, 100, 10, 11},                 // only "no value" marks
      {{Sample(10, 38), Sample(20, 62), Sample(30, 45)}, 70, 10, 8},  // BIS 38..62: 0..70
      {{Sample(10, 50, 95)}, 100, 10, 11},                            // NIBP 95 in the same pane
      {{Sample(10, 0.3f)}, 0.3, 0.1, 4},                              // no rounding noise
      {{Sample(10, 1.04f)}, 1.2, 0.2, 7},
      {{Sample(10, 2.08f)}, 2.5, 0.5, 6},
      {{Sample(10, 100)}, 100, 10, 11},
      {{Sample(10, 101)}, 120, 20, 7},
      {{Sample(10, 1234)}, 1400, 200, 8},
  };
  for (const auto& c : cases) {
    const ValueAxis axis = ValueAxis::For(c.samples, upper, 0);
    EXPECT_EQ(axis.smallest, 0);
    EXPECT_NEAR(axis.largest, c.largest, 1e-9);
    EXPECT_NEAR(axis.step, c.step, 1e-12);
    EXPECT_EQ(axis.TickCount(), c.ticks) << c.largest;
  }
  const ValueAxis bis = ValueAxis::For(cases[2].samples, upper, 0);
  for (int i = 0; i < bis.TickCount(); ++i) {
    EXPECT_NEAR(bis.Tick(i), 10.0 * i, 1e-9);
  }
}

TEST(TrendValueAxis, RangeReachesBackToTheFirstSampleBeforeTheWindow) {
  const std::vector<TrendCurve> upper = trend_graph::UpperPaneCurves();
  // 250 two samples before the window, 150 one before: only the nearer one counts.
  const std::vector<SampleRecord> samples = {Sample(100, 250), Sample(200, 150), Sample(400, 40),
                                             Sample(500, 60)};
  EXPECT_NEAR(ValueAxis::For(samples, upper, 300).largest, 160, 1e-9);
  EXPECT_NEAR(ValueAxis::For(samples, upper, 150).largest, 250, 1e-9);
  EXPECT_NEAR(ValueAxis::For(samples, upper, 450).largest, 60, 1e-9);
}

TEST(TrendCurveValues, ConcentrationsOfZeroAreValuesMonitorZerosAreNot) {
  SampleRecord sample;
  sample[SampleRecord::kBis] = 0;
  sample[SampleRecord::kAnalgesiaIndex] = 41;
  sample[SampleRecord::kAnalgesiaTrend] = 39;
  const std::vector<TrendCurve> lower = trend_graph::LowerPaneCurves("ng");
  ASSERT_EQ(lower.size(), 2u);
  EXPECT_EQ(lower[0].label, "CPlasma (ng/ml)  ");
  EXPECT_EQ(lower[1].label, "CEffect (ng/ml) ");
  EXPECT_EQ(lower[1].colour, QColor(200, 0, 200));
  EXPECT_DOUBLE_EQ(lower[0].ValueOf(sample), 0.001);
  EXPECT_DOUBLE_EQ(lower[1].ValueOf(sample), 0.001);
  const std::vector<TrendCurve> upper = trend_graph::UpperPaneCurves();
  ASSERT_EQ(upper.size(), 3u);
  EXPECT_EQ(upper[1].label, "BIS (%%)");
  EXPECT_EQ(upper[1].ValueOf(sample), 0);
  EXPECT_EQ(upper[2].ValueOf(sample), 41);  // the current index, not its trend
  // An empty axis over a pane of zero concentrations is still 0..0.1, not 0..100.
  EXPECT_NEAR(ValueAxis::For(std::vector<SampleRecord>{sample}, lower, 0).largest, 0.1, 1e-12);
}

TEST(TrendSessionHistory, HistoryWalkStopsAtTheFirstSampleBeforeTheWindow) {
  CSampleHistory history;
  EXPECT_EQ(trend_graph::NewestHistoryTime(history), std::nullopt);
  for (std::int32_t t : {0, 100, 200, 300, 400}) {
    history.Append(Sample(t, 50));
  }
  EXPECT_EQ(trend_graph::NewestHistoryTime(history), 400);
  std::vector<SampleRecord> samples = {Sample(7, 7)};
  trend_graph::CopyHistorySamples(history, 250, samples);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].time, 200);
  EXPECT_EQ(samples[2].time, 400);
  trend_graph::CopyHistorySamples(history, 0, samples);
  EXPECT_EQ(samples.size(), 5u);
}

}  // namespace
