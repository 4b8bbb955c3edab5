#include "pk/decrement_times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "pk/kinetics_cases.h"
#include "testing/fake_pk_host.h"

namespace {

using pk_test::CompartmentIntegrator;
using pk_test::KineticsCase;

constexpr double kStep = 1.0 / 16;  // seconds, of the reference integration

// The second at which the integrated concentration last falls through `value` within
// `seconds` after the stop, by linear interpolation between the integration's steps; also
// how many times it crossed the value downwards.
struct Crossing {
  double second = -1;
  int downward = 0;
};

struct ReferenceDecay {
  Crossing plasma;
  Crossing effect;
};

void Track(double previous, double current, double value, double t, Crossing& crossing) {
  if (previous > value && current <= value) {
    crossing.second = t - kStep + kStep * (previous - value) / (previous - current);
    ++crossing.downward;
  }
}

ReferenceDecay IntegrateDecay(CompartmentIntegrator reference, double plasmaValue,
                              double effectValue, double seconds) {
  ReferenceDecay decay;
  double plasma = reference.Plasma();
  double effect = reference.Effect();
  const long steps = static_cast<long>(seconds / kStep);
  for (long n = 1; n <= steps; ++n) {
    reference.Step(0, kStep);
    const double t = static_cast<double>(n) * kStep;
    Track(plasma, reference.Plasma(), plasmaValue, t, decay.plasma);
    Track(effect, reference.Effect(), effectValue, t, decay.effect);
    plasma = reference.Plasma();
    effect = reference.Effect();
  }
  return decay;
}

struct DecrementCase {
  KineticsCase kinetics;
  double rate;             // amount/s, constant until the stop
  int infusionSeconds;     // of the infusion before the stop
  double plasmaFraction;   // of the plasma concentration at the stop, to fall to
  double effectValue;      // concentration the effect site falls to
  bool effectBelowAtStop;  // the effect site rises through the value before it falls
  double decaySeconds;     // integrated after the stop
};

std::ostream& operator<<(std::ostream& out, const DecrementCase& c) {
  return out << c.kinetics.name << " " << c.infusionSeconds << " s";
}

class DecrementAgainstIntegration : public ::testing::TestWithParam<DecrementCase> {};

// The infusion runs through the model's own Advance (the state a session has at its end) and,
// beside it, through the compartment equations; after the stop the closed-form times must
// meet the integrated crossings.
TEST_P(DecrementAgainstIntegration, TimesMeetTheIntegratedCrossings) {
  const DecrementCase& c = GetParam();
  testing_support::FakePkHost host;
  CPkModel model;
  model.SetDocument(&host);
  pk_test::Configure(model, c.kinetics);
  ASSERT_GT(model.Initialize("", "tester"), 0);
  CompartmentIntegrator reference(c.kinetics);
  PkState state;
  for (int elapsed = 0; elapsed < c.infusionSeconds; elapsed += 10) {
    model.Advance(c.rate * 10 / pk_test::kSyringe, state, 10, 1);
    reference.Run(c.rate, 10, kStep);
  }
  ASSERT_NEAR(state.PlasmaConcentration(), reference.Plasma(), 1e-9 * reference.Plasma());

  const CDecrementTimes times(model, state);
  const double plasmaValue = c.plasmaFraction * times.PlasmaAtStop();
  const ReferenceDecay decay =
      IntegrateDecay(reference, plasmaValue, c.effectValue, c.decaySeconds);
  ASSERT_EQ(decay.plasma.downward, 1);
  ASSERT_EQ(decay.effect.downward, 1);
  EXPECT_EQ(times.EffectAtStop() < c.effectValue, c.effectBelowAtStop);

  const std::optional<double> plasma = times.PlasmaSecondsTo(plasmaValue);
  const std::optional<double> effect = times.EffectSecondsTo(c.effectValue);
  ASSERT_TRUE(plasma && effect);
  EXPECT_NEAR(*plasma, decay.plasma.second, 0.01);
  EXPECT_NEAR(*effect, decay.effect.second, 0.01);
  if (c.plasmaFraction == 0.5) {
    EXPECT_DOUBLE_EQ(*times.ContextSensitiveHalfTimeSeconds(), *plasma);
  }
}

// Three hours at a steady rate; and ten seconds of infusion, after which the effect site is
// still rising at the stop and crosses the value twice, up and then down for good.
INSTANTIATE_TEST_SUITE_P(
    Sets, DecrementAgainstIntegration,
    ::testing::Values(
        DecrementCase{pk_test::kOneCompartment, 1.0, 3600, 0.2, 5.0, false, 3600},
        DecrementCase{pk_test::kTwoCompartments, 1.0, 10800, 0.5, 3.0, false, 5 * 3600},
        DecrementCase{pk_test::kThreeCompartments, 1.0, 10800, 0.5, 4.0, false, 5 * 3600},
        DecrementCase{pk_test::kThreeCompartments, 1.0, 10800, 0.3, 1.5, false, 8 * 3600},
        DecrementCase{pk_test::kThreeCompartments, 20.0, 10, 0.5, 0.5, true, 3600}),
    [](const auto& info) {
      return std::string(info.param.kinetics.name) + std::to_string(info.index);
    });

TEST(DecrementTimes, ClosedFormOfOneAndTwoExponentials) {
  const std::vector<DecayTerm> single = {{8.0, 0.01}};
  EXPECT_NEAR(*CDecrementTimes::SecondsToFallTo(single, 2.0), std::log(4.0) / 0.01, 1e-9);
  EXPECT_EQ(*CDecrementTimes::SecondsToFallTo(single, 8.0), 0.0);
  EXPECT_EQ(*CDecrementTimes::SecondsToFallTo(single, 9.0), 0.0);

  // exp(-t/100) - exp(-t/10): 0 at t = 0, a peak of 0.6968 at 25.58 s, then down through 0.3
  // at the larger root of the equation only.
  const std::vector<DecayTerm> rising = {{1.0, 0.01}, {-1.0, 0.1}};
  const std::optional<double> fall = CDecrementTimes::SecondsToFallTo(rising, 0.3);
  ASSERT_TRUE(fall);
  EXPECT_GT(*fall, 25.58);
  EXPECT_NEAR(std::exp(-*fall / 100) - std::exp(-*fall / 10), 0.3, 1e-12);
  EXPECT_EQ(*CDecrementTimes::SecondsToFallTo(rising, 0.7), 0.0);  // never reaches 0.7
}

TEST(DecrementTimes, ValuesNeverReachedHaveNoTime) {
  const std::vector<DecayTerm> lasting = {{2.0, 0.0}, {3.0, 0.05}};
  EXPECT_FALSE(CDecrementTimes::SecondsToFallTo(lasting, 2.0));  // stays at 2 for ever
  EXPECT_NEAR(*CDecrementTimes::SecondsToFallTo(lasting, 2.5), std::log(6.0) / 0.05, 1e-9);
  const std::vector<DecayTerm> single = {{8.0, 0.01}};
  EXPECT_FALSE(CDecrementTimes::SecondsToFallTo(single, 0.0));
  EXPECT_FALSE(CDecrementTimes::SecondsToFallTo(single, -1.0));
  EXPECT_FALSE(CDecrementTimes::SecondsToFallTo(single, std::nan("")));

  CPkModel model;
  pk_test::Configure(model, pk_test::kThreeCompartments);
  model.hasEffectSite = 0;
  model.Initialize("", "tester");
  ASSERT_TRUE(model.IsUsable()) << model.UnusableReason();
  PkState state;
  model.Advance(10, state, 10, 1);
  const CDecrementTimes times(model, state);
  EXPECT_FALSE(times.EffectSecondsTo(0.1));
  EXPECT_TRUE(times.PlasmaSecondsTo(0.1));
  EXPECT_FALSE(CDecrementTimes(model, PkState{}).ContextSensitiveHalfTimeSeconds());
}

}  // namespace
