#include "closedloop/hill_objective.h"

#include <gtest/gtest.h>

#include <vector>

#include "closedloop/hill_samples.h"

namespace {

using hill_testing::Curve;
using hill_testing::VectorSampleSource;

constexpr int kBis = 2;
constexpr std::size_t kFittedBis = 13;

// A ke0 so fast that the effect site follows the plasma within the second.
constexpr float kInstantKe0 = 999.0f;

// Plasma 0, 0, 2, 2, 2, 2, 6, 6; against c0 2, gamma 1, Emax 60, E0 95 the curve gives
// 95, 95, 65, 65, 65, 65, 50, 50. The fifth sample has no BIS.
VectorSampleSource EightSamples() {
  const float plasma[] = {0, 0, 2, 2, 2, 2, 6, 6};
  const float bis[] = {95, 94, 65, 66, 0, 63, 50, 52};
  VectorSampleSource source;
  for (int i = 0; i < 8; ++i) {
    source.Add(i + 1, plasma[i]).values[kBis] = bis[i];
  }
  return source;
}

const HillParameters kCurve = Curve(2.0f, 1.0f, 60.0f, kInstantKe0, 95.0f);

TEST(HillObjectiveTest, SumsTheSquaredResidualsOfTheMeasuredSamples) {
  VectorSampleSource source = EightSamples();
  HillObjectiveContext context(source, source.Count(), kBis);
  EXPECT_NEAR(HillObjective(kCurve.value.data(), &context, 0), 10.0f, 1e-3);
  for (const auto& sample : source.samples) {
    EXPECT_EQ(sample.values[kFittedBis], 0.0f) << "only the final evaluation writes";
  }
}

TEST(HillObjectiveTest, FinalEvaluationWritesTheFittedEffectIntoEverySample) {
  VectorSampleSource source = EightSamples();
  source.samples.push_back(source.samples.back());  // beyond the count of the fit
  HillObjectiveContext context(source, 8, kBis);
  EXPECT_NEAR(HillObjective(kCurve.value.data(), &context, hill_objective::kFinal), 10.0f, 1e-3);
  const std::vector<float> fitted = {95, 95, 65, 65, 65, 65, 50, 50, 0};
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    EXPECT_NEAR(source.samples[i].values[kFittedBis], fitted[i], 1e-3) << i;
  }
}

// A walk like a minimiser's through one context: repeats, lines that move only c0 or Emax, a new
// gamma, a new ke0 and back. Every value must be the one a fresh context gives, to the bit.
TEST(HillObjectiveTest, RepeatedShapesGiveTheValuesOfAFreshEvaluation) {
  VectorSampleSource source = EightSamples();
  const std::vector<HillParameters> walk = {
      kCurve,
      kCurve,
      Curve(2.5f, 1.0f, 60.0f, kInstantKe0, 95.0f),
      kCurve,
      Curve(2.5f, 1.0f, 61.0f, kInstantKe0, 95.0f),
      Curve(2.5f, 1.7f, 61.0f, kInstantKe0, 95.0f),
      Curve(2.5f, 1.7f, 61.0f, 0.01f, 95.0f),
      Curve(2.0f, 1.7f, 61.0f, 0.01f, 95.0f),
      Curve(2.0f, 1.0f, 60.0f, kInstantKe0, 95.0f),
  };
  HillObjectiveContext walked(source, source.Count(), kBis);
  for (std::size_t i = 0; i < walk.size(); ++i) {
    HillObjectiveContext fresh(source, source.Count(), kBis);
    EXPECT_EQ(HillObjective(walk[i].value.data(), &walked, 0),
              HillObjective(walk[i].value.data(), &fresh, 0))
        << "point " << i;
  }
}

TEST(HillObjectiveTest, EffectSiteFollowsTheKe0AskedFor) {
  VectorSampleSource source = EightSamples();
  HillObjectiveContext used(source, source.Count(), kBis);
  HillObjectiveContext fresh(source, source.Count(), kBis);
  HillParameters slow = kCurve;
  slow[HillParameters::kKe0] = 0.01f;
  HillObjective(kCurve.value.data(), &used, 0);
  const float slowValue = HillObjective(slow.value.data(), &used, 0);
  EXPECT_EQ(slowValue, HillObjective(slow.value.data(), &fresh, 0));
  EXPECT_GT(slowValue, 100.0f);  // the effect site lags far behind the plasma
}

TEST(HillObjectiveTest, UnusableDataAndPenaltiesHaveTheirCodes) {
  VectorSampleSource constant;
  for (int t = 1; t <= 20; ++t) {
    constant.Add(t, t > 5 ? 1.0f : 0.0f).values[kBis] = t % 3 == 0 ? 0.0f : 80.0f;
  }
  VectorSampleSource five = EightSamples();
  five.samples.resize(5);
  VectorSampleSource empty;
  const HillParameters outside = Curve(0.05f, 1.0f, 60.0f, kInstantKe0, 95.0f);

  HillObjectiveContext constantFit(constant, constant.Count(), kBis);
  HillObjectiveContext fiveFit(five, five.Count(), kBis);
  HillObjectiveContext emptyFit(empty, 0, kBis);
  HillObjectiveContext noCountFit(constant, 0, kBis);
  EXPECT_EQ(HillObjective(kCurve.value.data(), &constantFit, 0), hill_objective::kNoUsableData);
  EXPECT_EQ(HillObjective(kCurve.value.data(), &fiveFit, 0), hill_objective::kTooFewSamples);
  EXPECT_EQ(HillObjective(kCurve.value.data(), &emptyFit, 0), hill_objective::kNoUsableData);
  EXPECT_EQ(HillObjective(outside.value.data(), &noCountFit, 0), hill_objective::kNoUsableData);
  // The bounds come before the look at the data.
  EXPECT_NEAR(HillObjective(outside.value.data(), &constantFit, 0), 1.5e6f, 1.0f);
}

}  // namespace
