#include "closedloop/hill_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "closedloop/hill_samples.h"

namespace {

using hill_testing::Curve;

// c0 2, gamma 3, Emax 60, ke0 0.005, E0 95: the curve comes down to 35.
const HillParameters kCurve = Curve(2.0f, 3.0f, 60.0f, 0.005f, 95.0f);

TEST(HillCurveTest, EffectIsTheBaselineWithoutDrugAndHalfwayAtC0) {
  EXPECT_FLOAT_EQ(HillEffect(kCurve, 0.0f), 95.0f);
  EXPECT_FLOAT_EQ(HillEffect(kCurve, -1.0f), 95.0f);
  EXPECT_FLOAT_EQ(HillEffect(kCurve, 2.0f), 65.0f);
  // 4^3 / (2^3 + 4^3) = 8/9 of Emax.
  EXPECT_FLOAT_EQ(HillEffect(kCurve, 4.0f), 95.0f - 60.0f * 8.0f / 9.0f);
}

TEST(HillCurveTest, ConcentrationInvertsTheCurveAndMarksWhatItCannotReach) {
  struct Case {
    float effect;
    float concentration;
  };
  const Case cases[] = {
      {35.0f, kUnreachableConcentration},  // E0 - Emax: never reached
      {20.0f, kUnreachableConcentration},
      {95.5f, 0.0f},  // above the baseline
      {95.0f, 0.0f},
      {65.0f, 2.0f},
      {95.0f - 60.0f * 8.0f / 9.0f, 4.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(HillConcentration(kCurve, c.effect), c.concentration, 1e-4) << c.effect;
  }
  for (float ce : {0.3f, 1.0f, 2.5f, 7.0f}) {
    EXPECT_NEAR(HillConcentration(kCurve, HillEffect(kCurve, ce)), ce, 1e-3 * ce) << ce;
  }
}

TEST(HillCurveTest, PenaltyNamesTheFirstBoundOutsideInItsOrder) {
  struct Case {
    HillParameters p;
    std::optional<float> penalty;
  };
  const Case cases[] = {
      {Curve(2.0f, 3.0f, 60.0f, 0.005f, 95.0f), std::nullopt},
      {Curve(1000.0f, 30.0f, 60.0f, 0.005f, 95.0f), 1e6f},  // c0 before gamma
      {Curve(0.05f, 3.0f, 60.0f, 0.005f, 95.0f), 1.5e6f},
      {Curve(2.0f, 25.0f, 60.0f, 0.005f, 95.0f), 1e6f},
      {Curve(2.0f, 0.0f, 60.0f, 0.005f, 95.0f), 2e6f},
      {Curve(2.0f, 3.0f, 60.0f, 2000.0f, 95.0f), 2e6f},
      {Curve(2.0f, 3.0f, 60.0f, 0.0f, 95.0f), 2e6f},
      {Curve(2.0f, 3.0f, 60.0f, 0.005f, 1000.0f), 1e6f},
      {Curve(2.0f, 3.0f, 60.0f, 0.005f, 0.5f), 1.5e6f},
      {Curve(2.0f, 3.0f, 100.0f, 0.005f, 50.0f), 2e6f},  // Emax above E0
      {Curve(2.0f, 3.0f, -50.0f, 0.005f, 50.0f), 2e6f},  // Emax below 0
  };
  for (const Case& c : cases) {
    const std::optional<float> penalty = HillPenalty(c.p.value.data());
    ASSERT_EQ(penalty.has_value(), c.penalty.has_value());
    if (penalty) {
      EXPECT_NEAR(*penalty, *c.penalty, 1e-6 * *c.penalty);
    }
  }
}

TEST(HillCurveTest, OnlyFiniteCurvesWithinTheLimitsAreBelieved) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(HillFitAcceptable(kCurve.value.data()));
  const HillParameters refused[] = {
      Curve(0.19f, 3.0f, 60.0f, 0.005f, 95.0f), Curve(500.0f, 3.0f, 60.0f, 0.005f, 95.0f),
      Curve(2.0f, 20.0f, 60.0f, 0.005f, 95.0f), Curve(2.0f, 0.0019f, 60.0f, 0.005f, 95.0f),
      Curve(2.0f, 3.0f, 95.0f, 0.005f, 95.0f),  Curve(2.0f, 3.0f, 1.0f, 0.005f, 800.0f),
      Curve(2.0f, 3.0f, 1.0f, 0.005f, 2.0f),    Curve(2.0f, 3.0f, 60.0f, 0.0005f, 95.0f),
      Curve(nan, 3.0f, 60.0f, 0.005f, 95.0f),   Curve(2.0f, 3.0f, -inf, 0.005f, 95.0f),
      Curve(2.0f, 3.0f, 60.0f, 0.005f, nan),    Curve(2.0f, 3.0f, 60.0f, inf, 95.0f),
  };
  for (const HillParameters& p : refused) {
    EXPECT_FALSE(HillFitAcceptable(p.value.data()))
        << p[1] << " " << p[2] << " " << p[3] << " " << p[4] << " " << p[5];
  }
}

}  // namespace
