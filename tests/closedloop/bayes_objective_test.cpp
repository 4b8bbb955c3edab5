#include "closedloop/bayes_objective.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "closedloop/fake_bayes_host.h"
#include "closedloop/hill_curve.h"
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

// A pseudo-random number in [0, 1) from a fixed sequence, so every run tries the same points.
class Sequence {
 public:
  float Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(state_ >> 40) / static_cast<float>(1ull << 24);
  }

 private:
  std::uint64_t state_ = 12345;
};

// The value the minimisers see must be the exact computation's, rounded, at every point: the
// quick sum gives almost all of them, the exact one those its bound cannot settle. Sample sets:
// a noisy induction, a near-perfect fit (residuals close to 0 make the bound tightest) and a
// set whose effect-site concentrations span eight orders of magnitude.
TEST_F(BayesObjectiveTest, EveryValueIsTheExactComputationRounded) {
  const HillParameters truth = Curve(3.0f, 2.0f, 70.0f, 0.007f, 95.0f);
  struct Case {
    const char* name;
    float noise;
    float ceLow;
    float ceHigh;
  };
  const std::vector<Case> cases = {{"induction", 4.0f, 0.0f, 8.0f},
                                   {"near fit", 1e-4f, 0.5f, 6.0f},
                                   {"wide span", 2.0f, 1e-4f, 1e4f}};
  for (const Case& c : cases) {
    FakeBayesHost source;
    Sequence random;
    for (int s = 60; s >= 0; --s) {
      const float u = random.Next();
      const float ce = c.ceLow == 0.0f && s % 9 == 0
                           ? 0.0f
                           : c.ceLow * std::pow(c.ceHigh / std::max(c.ceLow, 1e-3f), u) +
                                 (c.ceLow == 0.0f ? c.ceHigh * u : 0.0f);
      const float bis = HillEffect(truth, ce) + c.noise * (random.Next() - 0.5f);
      source.AddSample(kNow - s, kBis, bis, ce);
    }
    CBayesObjectiveContext quick(source, 1000, kBis, priors, kTimeConstant_s, kNow);
    CBayesObjectiveContext exact(source, 1000, kBis, priors, kTimeConstant_s, kNow);
    exact.Load();
    for (int i = 0; i < 20000; ++i) {
      HillParameters p = truth;
      p[HillParameters::kC0] = 0.3f + 8.0f * random.Next();
      p[HillParameters::kGamma] = 0.1f + 6.0f * random.Next();
      p[HillParameters::kEmax] = 20.0f + 60.0f * random.Next();
      p[HillParameters::kE0] = 85.0f + 15.0f * random.Next();
      if (HillPenalty(p.value.data())) {
        continue;
      }
      const float expected = static_cast<float>(exact.Evaluate(p.value.data()));
      ASSERT_EQ(BayesObjective(p.value.data(), &quick, 0), expected) << c.name << " point " << i;
    }
    EXPECT_GT(quick.QuickValues(), 19000u) << c.name;
  }
}

// Where an exponent lies beyond the quick exponential's range (a tiny Ce under a steep curve),
// or a variance is not positive, the exact computation gives the value.
TEST_F(BayesObjectiveTest, BeyondTheQuickRangeTheExactComputationAnswers) {
  host.AddSample(kNow - 2, kBis, 90.0f, 1e-30f);
  host.AddSample(kNow - 1, kBis, 60.0f, 2.0f);
  const HillParameters steep = Curve(2.0f, 20.0f, 50.0f, 0.007f, 90.0f);
  CBayesObjectiveContext context(host, 1000, kBis, priors, kTimeConstant_s, kNow);
  CBayesObjectiveContext exact(host, 1000, kBis, priors, kTimeConstant_s, kNow);
  exact.Load();
  EXPECT_EQ(BayesObjective(steep.value.data(), &context, 0),
            static_cast<float>(exact.Evaluate(steep.value.data())));
  EXPECT_EQ(context.QuickValues(), 0u);
  EXPECT_EQ(context.ExactValues(), 1u);

  BayesPriors noVariance = priors;
  noVariance.variances[HillParameters::kKe0] = 0.0f;
  CBayesObjectiveContext unusable(host, 1000, kBis, noVariance, kTimeConstant_s, kNow);
  CBayesObjectiveContext unusableExact(host, 1000, kBis, noVariance, kTimeConstant_s, kNow);
  unusableExact.Load();
  const HillParameters off = Curve(2.0f, 1.0f, 50.0f, 0.01f, 90.0f);
  EXPECT_EQ(BayesObjective(off.value.data(), &unusable, 0),
            static_cast<float>(unusableExact.Evaluate(off.value.data())));
  EXPECT_EQ(unusable.QuickValues(), 0u);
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
