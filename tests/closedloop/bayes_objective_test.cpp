#include "closedloop/bayes_objective.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "closedloop/fake_bayes_host.h"
#include "pk/closed_loop_variables.h"

namespace {

using bayes_test::Curve;
using bayes_test::FakeBayesHost;

constexpr int kBis = closed_loop::kBis;
constexpr float kTimeConstant_s = 13.028f;
constexpr std::int32_t kNow = 1000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// At Ce = 2 this curve gives 90 - 50 * 2 / (2 + 2) = 65.
const HillParameters kCurve = Curve(2.0f, 1.0f, 50.0f, 0.007f, 90.0f);

BayesPriors PriorsAt(const HillParameters& curve, float sampleVariance) {
  BayesPriors priors;
  priors.startingValues = curve;
  for (int k = 1; k <= 5; ++k) {
    priors.variances[k] = 1.0f;
  }
  priors.sampleVariance = sampleVariance;
  return priors;
}

class BayesObjectiveTest : public ::testing::Test {
 protected:
  float Objective(const HillParameters& p, std::size_t count = 1000) {
    CBayesObjectiveContext context(host, count, kBis, priors, kTimeConstant_s, kNow);
    const float value = BayesObjective(p.value.data(), &context, 0);
    used = context.WeightedSampleCount();
    return value;
  }

  FakeBayesHost host;
  BayesPriors priors = PriorsAt(kCurve, 2.0f);
  std::size_t used = 0;
};

TEST(SampleWeightTest, TenthAfterThirtySecondsAndCutOffNearTwoHundredTenSeconds) {
  EXPECT_DOUBLE_EQ(SampleWeight(kNow, kNow, kTimeConstant_s), 1.0);
  EXPECT_NEAR(SampleWeight(kNow - 30, kNow, kTimeConstant_s), 0.1, 1e-4);
  EXPECT_GE(SampleWeight(kNow - 209, kNow, kTimeConstant_s), kSampleWeightCutoff);
  EXPECT_LT(SampleWeight(kNow - 211, kNow, kTimeConstant_s), kSampleWeightCutoff);
}

TEST_F(BayesObjectiveTest, ResidualIsWeightedByAgeOverTheSampleVariance) {
  host.AddSample(kNow - 30, kBis, 75.0f, 2.0f);  // residual 10, weight 0.1
  EXPECT_NEAR(Objective(kCurve), 0.1 * 100.0 / 2.0, 5e-3);
  EXPECT_EQ(used, 1u);
}

TEST_F(BayesObjectiveTest, SamplesBeyondTheCutOffAreNotRead) {
  host.AddSample(kNow - 300, kBis, 10065.0f, 2.0f);
  host.AddSample(kNow - 211, kBis, 10065.0f, 2.0f);
  host.AddSample(kNow - 209, kBis, 10065.0f, 2.0f);  // residual 1e4
  const double expected = SampleWeight(kNow - 209, kNow, kTimeConstant_s) * 1e8 / 2.0;
  EXPECT_NEAR(Objective(kCurve), expected, expected * 1e-4);
  EXPECT_EQ(used, 1u);
}

TEST_F(BayesObjectiveTest, WalksAtMostTheGivenCountFromTheNewest) {
  host.AddSample(kNow - 2, kBis, 75.0f, 2.0f);
  host.AddSample(kNow - 1, kBis, 65.0f, 2.0f);
  EXPECT_FLOAT_EQ(Objective(kCurve, 1), 0.0f);
  EXPECT_EQ(used, 1u);
  EXPECT_GT(Objective(kCurve, 2), 0.0f);
  EXPECT_EQ(used, 2u);
}

TEST_F(BayesObjectiveTest, MissingAndDamagedSamplesAreIgnored) {
  host.AddSample(kNow - 5, kBis, 75.0f, 2.0f);
  const float clean = Objective(kCurve);
  host.AddSample(kNow - 4, kBis, 0.0f, 2.0f);
  host.AddSample(kNow - 3, kBis, kNaN, 2.0f);
  host.AddSample(kNow - 2, kBis, kInf, 2.0f);
  host.AddSample(kNow - 1, kBis, 75.0f, kNaN);
  host.AddSample(kNow, kBis, 75.0f, -kInf);
  EXPECT_FLOAT_EQ(Objective(kCurve), clean);
  EXPECT_EQ(used, 1u);
}

TEST_F(BayesObjectiveTest, DistanceFromThePriorsCountsOverTheirVariances) {
  priors.variances[HillParameters::kC0] = 4.0f;
  priors.variances[HillParameters::kE0] = 25.0f;
  HillParameters p = kCurve;
  p[HillParameters::kC0] += 1.0f;     // 1 / 4
  p[HillParameters::kGamma] += 0.5f;  // 0.25 / 1
  p[HillParameters::kEmax] -= 2.0f;   // 4 / 1
  p[HillParameters::kE0] += 5.0f;     // 25 / 25
  EXPECT_NEAR(Objective(p), 0.25 + 0.25 + 4.0 + 1.0, 1e-5);
  EXPECT_EQ(used, 0u);
}

TEST_F(BayesObjectiveTest, OutsideTheBoundsTheFitPenaltyReplacesTheObjective) {
  host.AddSample(kNow, kBis, 75.0f, 2.0f);
  EXPECT_FLOAT_EQ(Objective(Curve(2.0f, 1.0f, 100.0f, 0.007f, 50.0f)), 2.0e6f);
  EXPECT_FLOAT_EQ(Objective(Curve(0.05f, 1.0f, 50.0f, 0.007f, 90.0f)), 1.5e6f);
  EXPECT_FLOAT_EQ(Objective(Curve(2.0f, 1.0f, 50.0f, 0.0001f, 90.0f)),
                  (0.0006f - 0.0001f) * 3333333248.0f);
}

// One context evaluates a walk like a minimiser's: repeats, lines that move only Emax or E0,
// moves of the shape, a return to a point evaluated long before, over samples that share their
// effect-site concentrations five ways. Every value must be the one a fresh context gives, to
// the bit.
TEST_F(BayesObjectiveTest, RepeatedPointsAndShapesGiveTheValuesOfAFreshEvaluation) {
  host.AddSample(kNow - 41, kBis, 70.0f, 0.0f);
  for (int s = 39; s >= 0; --s) {
    host.AddSample(kNow - s, kBis, 60.0f + static_cast<float>(s % 7),
                   1.0f + 0.25f * static_cast<float>(s % 5));
  }
  const HillParameters first = kCurve;
  const std::vector<HillParameters> walk = {
      first,
      first,
      Curve(2.0f, 1.0f, 52.5f, 0.007f, 90.0f),
      Curve(2.0f, 1.0f, 52.5f, 0.007f, 91.0f),
      Curve(2.0f, 1.0f, 52.5f, 0.007f, 91.0f),
      Curve(2.5f, 1.0f, 52.5f, 0.007f, 91.0f),
      Curve(2.5f, 1.5f, 52.5f, 0.007f, 91.0f),
      Curve(2.5f, 1.5f, 52.5f, 0.5f, 91.0f),
      Curve(2.0f, 1.0f, 52.5f, 0.007f, 90.0f),
      Curve(0.05f, 1.0f, 52.5f, 0.007f, 90.0f),
      first,
  };
  CBayesObjectiveContext context(host, 1000, kBis, priors, kTimeConstant_s, kNow);
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const float expected = Objective(walk[i]);
    EXPECT_EQ(BayesObjective(walk[i].value.data(), &context, 0), expected) << "point " << i;
  }
  EXPECT_EQ(context.WeightedSampleCount(), 41u);
}

TEST(BayesPriorsUsableTest, EveryVarianceMustBePositiveAndFinite) {
  EXPECT_TRUE(BayesPriorsUsable(PriorsAt(kCurve, 1.0f)));
  EXPECT_FALSE(BayesPriorsUsable(PriorsAt(kCurve, 0.0f)));
  BayesPriors zero = PriorsAt(kCurve, 1.0f);
  zero.variances[HillParameters::kKe0] = 0.0f;
  EXPECT_FALSE(BayesPriorsUsable(zero));
  BayesPriors nan = PriorsAt(kCurve, 1.0f);
  nan.startingValues[HillParameters::kE0] = kNaN;
  EXPECT_FALSE(BayesPriorsUsable(nan));
}

}  // namespace
