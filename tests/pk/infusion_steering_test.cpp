#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pk/kinetics_cases.h"
#include "pk/pk_model.h"
#include "testing/fake_pk_host.h"

namespace {

using pk_test::KineticsCase;

constexpr std::int32_t kPlasma = 0;
constexpr std::int32_t kEffectSite = 1;

class SteeringTest : public ::testing::TestWithParam<KineticsCase> {
 protected:
  SteeringTest() { model.SetDocument(&host); }

  void SetUp() override {
    pk_test::Configure(model, GetParam());
    peakTime = model.Initialize("", "tester");
    ASSERT_GT(peakTime, model.interval);
  }

  double Rate(double target, std::int32_t mode) {
    return model.FindInfusionRate(state, target, wait, mode, peakEstimate);
  }

  // One control interval at `rate` (amount/s), delivered as the pump would report it.
  void Deliver(double rate, int seconds = 10) {
    model.Advance(rate * seconds / pk_test::kSyringe, state, seconds, 1);
  }

  // The effect-site course of `rate` given for one interval from `start`, second by second;
  // element s is the concentration s seconds after the start.
  std::vector<double> EffectCourse(const PkState& start, double rate, int seconds) const {
    PkState course = start;
    std::vector<double> values{course.EffectConcentration()};
    for (int s = 1; s <= seconds; ++s) {
      model.Advance(s <= model.interval ? rate / pk_test::kSyringe : 0, course, 1, 1);
      values.push_back(course.EffectConcentration());
    }
    return values;
  }

  testing_support::FakePkHost host;
  CPkModel model;
  PkState state;
  int peakTime = 0;
  std::int16_t wait = -1;
  std::int16_t peakEstimate = 0;
};

TEST_P(SteeringTest, FirstPlasmaStepReachesTheTargetAtTheEndOfTheInterval) {
  const double rate = Rate(3.0, kPlasma);
  EXPECT_DOUBLE_EQ(rate, 3.0 / model.plasmaUdf[10]);
  EXPECT_EQ(wait, 0);
  Deliver(rate);
  EXPECT_NEAR(state.PlasmaConcentration(), 3.0, 1e-9);
}

TEST_P(SteeringTest, PlasmaSteeringHoldsEveryTargetForHalfAnHour) {
  for (int step = 0; step < 180; ++step) {
    const double target = step < 60 ? 3.0 : (step < 120 ? 5.0 : 2.0);
    const double rate = Rate(target, kPlasma);
    ASSERT_GE(rate, 0);
    Deliver(rate);
    if (rate > 0) {
      ASSERT_NEAR(state.PlasmaConcentration(), target, 1e-9 * target) << "step " << step;
    } else {
      // The concentration is still above a lowered target and falls freely.
      ASSERT_GT(state.PlasmaConcentration(), target) << "step " << step;
    }
  }
  EXPECT_NEAR(state.PlasmaConcentration(), 2.0, 1e-9);
}

TEST_P(SteeringTest, RateLimitHoldsThePlasmaBelowTheTarget) {
  model.maxRate_per_s = 0.01;
  const double rate = Rate(3.0, kPlasma);
  EXPECT_EQ(rate, 0.01);
  Deliver(rate);
  EXPECT_LT(state.PlasmaConcentration(), 3.0);
}

TEST_P(SteeringTest, FirstEffectSiteStepPeaksAtTheTargetAtPeakTime) {
  const double rate = Rate(2.0, kEffectSite);
  EXPECT_EQ(peakEstimate, peakTime);
  const std::vector<double> course = EffectCourse(state, rate, peakTime + 30);
  const auto peak = std::max_element(course.begin(), course.end());
  EXPECT_EQ(peak - course.begin(), peakTime);
  EXPECT_NEAR(*peak, 2.0, 1e-9);
}

TEST_P(SteeringTest, EffectSiteSteeringPlansAPeakAtTheTarget) {
  Deliver(Rate(2.0, kEffectSite));
  Deliver(Rate(2.0, kEffectSite));
  host.errorText.clear();

  const double target = 3.0;
  const double rate = Rate(target, kEffectSite);
  ASSERT_GT(rate, 0);
  EXPECT_EQ(wait, 0);
  const std::vector<double> course = EffectCourse(state, rate, peakTime + 1);
  const auto peak = std::max_element(course.begin(), course.end());
  EXPECT_NEAR(*peak, target, 1e-4 * target);
  EXPECT_EQ(peak - course.begin(), peakEstimate);
  EXPECT_EQ(host.errorText, "");
}

TEST_P(SteeringTest, EffectSiteSteeringKeepsRatesWithinLimitsThroughTargetChanges) {
  const std::vector<double> targets = {2.0, 2.0, 4.0, 1.0, 1.5, 3.0, 0.5};
  for (std::size_t step = 0; step < 50 * targets.size(); ++step) {
    const double target = targets[step / 50];
    const double rate = Rate(target, kEffectSite);
    ASSERT_TRUE(std::isfinite(rate));
    ASSERT_GE(rate, 0);
    ASSERT_LE(rate, model.maxRate_per_s);
    ASSERT_GE(wait, 0);
    ASSERT_GE(peakEstimate, model.interval);
    ASSERT_LE(peakEstimate, peakTime + 1);
    Deliver(rate, 10 + wait);
  }
  EXPECT_GT(state.EffectConcentration(), 0.5 * 0.95);
}

TEST_P(SteeringTest, NearTheTargetTheEffectSiteIsSteeredThroughThePlasma) {
  Deliver(0.1, 600);
  const double effect = state.EffectConcentration();
  ASSERT_GT(effect, 0);
  const double target = effect * 1.04;
  const double plasmaRate = Rate(target, kPlasma);
  peakEstimate = 0;
  EXPECT_EQ(Rate(target, kEffectSite), plasmaRate);
  EXPECT_EQ(peakEstimate, 0);
}

TEST_P(SteeringTest, TargetBelowThePredictionGivesNoDrug) {
  Deliver(Rate(4.0, kPlasma));
  Deliver(0.5, 600);
  const double low = state.PlasmaConcentration() / 2;
  EXPECT_EQ(Rate(low, kPlasma), 0);
  ASSERT_GT(state.EffectConcentration(), low);
  EXPECT_EQ(Rate(state.EffectConcentration() / 2, kEffectSite), 0);
  EXPECT_EQ(wait, 0);
}

TEST_P(SteeringTest, TargetAboveTheDrugMaximumIsShownAndCapped) {
  model.maxConcentration = 4.0;
  const double capped = Rate(4.0, kPlasma);
  EXPECT_TRUE(host.ui.Messages().empty());
  EXPECT_EQ(Rate(9.0, kPlasma), capped);
  const std::vector<platform::RecordedMessage> messages = host.ui.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Max. desired concentration exceeded ! ");
  EXPECT_EQ(messages[0].icon, platform::MessageIcon::kExclamation);
  EXPECT_EQ(messages[0].buttons, platform::MessageButtons::kOk);
}

TEST_P(SteeringTest, NoNumberNeverBecomesARate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Rate(nan, kPlasma), 0);
  EXPECT_EQ(Rate(-1.0, kEffectSite), 0);
  EXPECT_EQ(Rate(0.0, kEffectSite), 0);
  state.plasma = {0, nan, 0, 0};
  state.effect = {0, nan, 0, 0, 0};
  EXPECT_EQ(Rate(2.0, kPlasma), 0);
  EXPECT_EQ(Rate(2.0, kEffectSite), 0);
  state.plasma = {0, 1, 0, 0};
  state.effect = {0, inf, -inf, 0, 0};
  EXPECT_EQ(Rate(2.0, kEffectSite), 0);
  EXPECT_EQ(wait, 0);
}

INSTANTIATE_TEST_SUITE_P(Sets, SteeringTest,
                         ::testing::Values(pk_test::kOneCompartment, pk_test::kTwoCompartments,
                                           pk_test::kThreeCompartments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SteeringWithoutEffectSiteTest, EffectSiteModeSteersThePlasma) {
  testing_support::FakePkHost host;
  CPkModel model;
  model.SetDocument(&host);
  pk_test::Configure(model, pk_test::kThreeCompartments);
  model.hasEffectSite = 0;
  ASSERT_EQ(model.Initialize("", "tester"), 0);
  // The effect-site table of a set without effect site must not be read.
  model.effectUdf.fill(std::numeric_limits<double>::quiet_NaN());

  PkState state;
  std::int16_t wait = 0, peakEstimate = 0;
  for (int step = 0; step < 3; ++step) {
    const double plasmaRate = model.FindInfusionRate(state, 3.0, wait, kPlasma, peakEstimate);
    const double rate = model.FindInfusionRate(state, 3.0, wait, kEffectSite, peakEstimate);
    EXPECT_EQ(rate, plasmaRate);
    EXPECT_GT(rate, 0);
    model.Advance(rate * 10 / pk_test::kSyringe, state, 10, 1);
    EXPECT_NEAR(state.PlasmaConcentration(), 3.0, 1e-9);
    EXPECT_EQ(state.EffectConcentration(), 0);
  }
}

TEST(FastEffectSiteTest, SmallPeakDelayPostponesTheNextStep) {
  // With a fast effect site the peak of the last infusion is only seconds away; lowering the
  // target then waits for that peak instead of computing again at once.
  testing_support::FakePkHost host;
  CPkModel model;
  model.SetDocument(&host);
  pk_test::Configure(model, pk_test::kThreeCompartments);
  model.ke0_per_min = 15;
  const int peakTime = model.Initialize("", "tester");
  ASSERT_GT(peakTime, 10);

  PkState state;
  std::int16_t wait = 0, peakEstimate = 0;
  const double rate = model.FindInfusionRate(state, 2.0, wait, kEffectSite, peakEstimate);
  // A step forced 3 s into the interval: the effect site goes on rising for a while.
  model.Advance(rate * 3 / pk_test::kSyringe, state, 3, 1);
  const auto freeCourse = [&](int s) {
    return model.PredictConcentration(state.effect[1], state.effect[2], state.effect[3],
                                      state.effect[4], s, 0);
  };
  double peak = 0;
  int peakSecond = 0;
  for (int s = 0; s < 40; ++s) {
    if (freeCourse(s) > peak) {
      peak = freeCourse(s);
      peakSecond = s;
    }
  }
  ASSERT_GT(peakSecond, model.interval);
  ASSERT_LT(peakSecond, 2 * model.interval);
  // Below the coming peak, above what the effect site holds at the end of the interval.
  const double target = (freeCourse(model.interval) + peak) / 2;
  EXPECT_EQ(model.FindInfusionRate(state, target, wait, kEffectSite, peakEstimate), 0);
  EXPECT_EQ(wait, peakSecond - model.interval);
  EXPECT_EQ(peakEstimate, peakSecond);
}

}  // namespace
