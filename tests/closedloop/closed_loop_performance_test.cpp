#include "closedloop/closed_loop_performance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Target 50; measured 40, 45, 50, 55, 70 at seconds 0, 900, 1800, 2700, 3600.
// PE: -20, -10, 0, 10, 40. MDPE 0; |PE| 20, 10, 0, 10, 40 -> MDAPE 10;
// |PE - 0| the same -> wobble 10. |PE| against hours 0, .25, .5, .75, 1: mean x .5, mean y 16,
// sxy = (-.5)(4) + (-.25)(-6) + 0 + (.25)(-6) + (.5)(24) = -2 + 1.5 - 1.5 + 12 = 10,
// sxx = .25 + .0625 + 0 + .0625 + .25 = .625 -> divergence 16 %/h. Within ±10: 45, 50, 55, 40.
TEST(ClosedLoopPerformanceTest, FiguresOfAWorkedSeries) {
  CClosedLoopPerformance performance;
  const double measured[] = {40, 45, 50, 55, 70};
  for (int i = 0; i < 5; ++i) {
    performance.AddSample(i * 900, measured[i], 50);
  }
  const auto f = performance.Figures();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->samples, 5u);
  EXPECT_DOUBLE_EQ(f->mdpePercent, 0.0);
  EXPECT_DOUBLE_EQ(f->mdapePercent, 10.0);
  EXPECT_DOUBLE_EQ(f->wobblePercent, 10.0);
  EXPECT_NEAR(f->divergencePercentPerHour, 16.0, 1e-12);
  EXPECT_DOUBLE_EQ(f->withinBandShare, 0.8);
}

// A bias: every value 5 below a target of 50 gives MDPE -10, MDAPE 10 and no wobble; an even
// count takes the mean of the middle pair; samples without a target or value are not counted.
TEST(ClosedLoopPerformanceTest, BiasEvenCountAndSkippedSamples) {
  CClosedLoopPerformance performance;
  performance.AddSample(0, 45, 50);
  performance.AddSample(10, 45, 50);
  performance.AddSample(20, 30, 0);
  performance.AddSample(30, std::nan(""), 50);
  auto f = performance.Figures();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->samples, 2u);
  EXPECT_DOUBLE_EQ(f->mdpePercent, -10.0);
  EXPECT_DOUBLE_EQ(f->mdapePercent, 10.0);
  EXPECT_DOUBLE_EQ(f->wobblePercent, 0.0);

  performance.AddSample(40, 60, 50);  // PE +20
  performance.AddSample(50, 55, 50);  // PE +10: errors -10 -10 10 20 -> median 0
  f = performance.Figures();
  EXPECT_DOUBLE_EQ(f->mdpePercent, 0.0);
  EXPECT_DOUBLE_EQ(f->mdapePercent, 10.0);
}

TEST(ClosedLoopPerformanceTest, NoSamplesNoFigures) {
  CClosedLoopPerformance performance;
  performance.AddSample(0, 50, -1);
  EXPECT_FALSE(performance.Figures().has_value());
}

}  // namespace
