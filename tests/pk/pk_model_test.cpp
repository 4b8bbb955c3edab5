#include "pk/pk_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "pk/kinetics_cases.h"
#include "testing/fake_pk_host.h"
#include "testing/temp_dir.h"

namespace {

using pk_test::CompartmentIntegrator;
using pk_test::KineticsCase;

// Catalogue indices as SetPatient takes them. kPropofol, kFentanyl and kThiopental are drug
// numbers, while kMarsh, kMarshOrvend and kThiopentalHuman2 are set numbers that count within one
// drug, so set 8 means Marsh only together with drug 7.
constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kMarsh = 8;
constexpr std::int32_t kMarshOrvend = 10;
constexpr std::int32_t kFentanyl = 0;
constexpr std::int32_t kThiopental = 4;
constexpr std::int32_t kThiopentalHuman2 = 1;

class PkModelTest : public ::testing::Test {
 protected:
  PkModelTest() { model.SetDocument(&host); }

  // Hands on the result of Initialize, so a caller can tell a refused case from a usable one and
  // knows how far the prediction table reaches.
  int InitializeCase(const KineticsCase& c) {
    pk_test::Configure(model, c);
    return model.Initialize("", "tester");
  }

  // Declared before the model, hence built first and destroyed last. The model keeps the pointer
  // given to SetDocument: a relativeTime set later in a test still shows up in its error text.
  testing_support::FakePkHost host;
  CPkModel model;
};

// --- Advance against the differential equations ---

class AdvanceTest : public PkModelTest, public ::testing::WithParamInterface<KineticsCase> {};

TEST_P(AdvanceTest, AgreesWithNumericalIntegrationOverTwoHours) {
  const KineticsCase& c = GetParam();
  ASSERT_GT(InitializeCase(c), 0);
  CompartmentIntegrator reference(c);
  PkState state;

  // Piecewise-constant rates (amount/s) over steps of uneven length, as forced steps make
  // them, then half an hour without drug.
  const std::vector<double> rates = {2.0, 2.0, 0.5, 0.5, 0.0, 0.0, 1.2, 0.2, 0.0, 0.7};
  // Eight lengths against ten rates: the pairing repeats only after 40 steps, so a rate meets
  // several lengths. One round of lengths takes 71 s, and the loop ends after 812 steps at 7204 s,
  // the first step end at or past 7200.
  const std::vector<int> lengths = {10, 10, 3, 10, 17, 10, 10, 1};
  int elapsed = 0;
  for (std::size_t step = 0; elapsed < 7200; ++step) {
    const int seconds = lengths[step % lengths.size()];
    const double rate = elapsed < 5400 ? rates[step % rates.size()] : 0.0;
    // Advance takes the dose of a step as syringe volume, the integrator takes the rate itself. A
    // rate of 2.0 over 10 s is an amount of 20, passed as 20 / kSyringe.
    model.Advance(rate * seconds / pk_test::kSyringe, state, seconds, 1);
    // 1/64 has an exact binary form, so the integration steps add up to whole seconds without
    // rounding: 17 s are 1088 steps.
    reference.Run(rate, seconds, 1.0 / 64);
    elapsed += seconds;
    // The tolerance scales with the reference, so the small concentrations of the washout are held
    // to the same seven digits as the peak. A failed ASSERT ends the run at the first deviating
    // step, as the later ones build on its state.
    ASSERT_NEAR(state.PlasmaConcentration(), reference.Plasma(), 1e-7 * reference.Plasma())
        << "at " << elapsed << " s";
    ASSERT_NEAR(state.EffectConcentration(), reference.Effect(), 1e-7 * reference.Effect())
        << "at " << elapsed << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, AdvanceTest,
                         ::testing::Values(pk_test::kOneCompartment, pk_test::kTwoCompartments,
                                           pk_test::kThreeCompartments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PkModelTest, AdvanceWithoutEffectUpdateLeavesTheEffectSite) {
  ASSERT_GT(InitializeCase(pk_test::kThreeCompartments), 0);
  PkState state;
  // Entries 1 to 4 add up to the effect concentration, 1 + 2 + 3 + 4 = 10. With the last argument
  // of Advance at 0 they must stay untouched, hence the exact comparison below, while the plasma
  // still takes up the dose.
  state.effect = {0, 1, 2, 3, 4};
  model.Advance(5, state, 10, 0);
  EXPECT_GT(state.PlasmaConcentration(), 0);
  EXPECT_EQ(state.EffectConcentration(), 10);
}

TEST_F(PkModelTest, ReducedModelsHaveNoSlowExponents) {
  ASSERT_GT(InitializeCase(pk_test::kTwoCompartments), 0);
  EXPECT_EQ(model.mLambda[3], 0);
  EXPECT_EQ(model.p_coef[3], 0);
  EXPECT_EQ(model.e_coef[3], 0);
  // Plasma exponents are ordered from fast to slow, and the places a smaller model does not need,
  // at the slow end, hold 0.
  EXPECT_GT(model.mLambda[1], model.mLambda[2]);

  ASSERT_GT(InitializeCase(pk_test::kOneCompartment), 0);
  // With one compartment the only plasma exponent is k10, given as 0.2 per minute and held per
  // second. p_coef[1] is the plasma level that a constant unit rate settles at, 1 / (k10 * Vc) =
  // 300 / 12 = 25. Index 4 belongs to the effect site and holds ke0.
  EXPECT_DOUBLE_EQ(model.mLambda[1], 0.2 / 60);
  EXPECT_EQ(model.mLambda[2], 0);
  EXPECT_EQ(model.mLambda[3], 0);
  EXPECT_DOUBLE_EQ(model.p_coef[1], 1 / (0.2 / 60) / 12.0);
  EXPECT_DOUBLE_EQ(model.mLambda[4], 0.5 / 60);
}

TEST_F(PkModelTest, DecayFactorIsZeroOnlyBeyondOneHundred) {
  // Set by hand so that exponent times seconds lands on the limit: 0.5 * 200 = 100 still yields
  // exp(-100), whereas 0.5 * 201 = 100.5 yields an exact 0. The fourth term does the same with
  // 0.25 * 400 = 100 and 0.25 * 401 = 100.25.
  model.mLambda = {0, 0.5, 0, 0, 0.25};
  EXPECT_DOUBLE_EQ(model.PredictConcentration(1, 0, 0, 0, 200, 0), std::exp(-100.0));
  EXPECT_EQ(model.PredictConcentration(1, 0, 0, 0, 201, 0), 0);
  EXPECT_DOUBLE_EQ(model.PredictConcentration(0, 0, 0, 1, 400, 0), std::exp(-100.0));
  EXPECT_EQ(model.PredictConcentration(0, 0, 0, 1, 401, 0), 0);

  // Initialize has not run in this test, so the two fields that Advance needs besides the
  // exponents are filled in here.
  model.hasEffectSite = 1;
  model.infusateConcentration = 1;
  PkState state;
  state.plasma[1] = 1;
  state.effect[4] = 1;
  model.Advance(0, state, 200, 1);
  EXPECT_DOUBLE_EQ(state.plasma[1], std::exp(-100.0));
  model.Advance(0, state, 201, 1);
  EXPECT_EQ(state.plasma[1], 0);
  // The limit applies to a single step, not to the sum over steps. The effect term decays by 0.25
  // * 200 = 50 and then by 0.25 * 201 = 50.25; together that is more than 100, yet the term
  // survives because neither step exceeds the limit.
  EXPECT_DOUBLE_EQ(state.effect[4], std::exp(-50.0) * std::exp(-50.25));
}

TEST_F(PkModelTest, CachedPredictionStopsOneSecondPastThePeak) {
  const int peakTime = InitializeCase(pk_test::kThreeCompartments);
  ASSERT_GT(peakTime, 10);
  host.relativeTime = 4321;

  // A 0 in the cache means "not calculated yet": the call below has to compute the value and store
  // it. The planted 42 then shows that a filled entry is returned as it stands, and that a last
  // argument of 0 goes past the cache.
  model.predictionCache[peakTime + 1] = 0;
  const double atEnd = model.PredictConcentration(1, 1, 1, 1, peakTime + 1, 1);
  EXPECT_GT(atEnd, 0);
  EXPECT_EQ(model.predictionCache[peakTime + 1], atEnd);
  model.predictionCache[5] = 42;
  EXPECT_EQ(model.PredictConcentration(1, 1, 1, 1, 5, 1), 42);
  EXPECT_NE(model.PredictConcentration(1, 1, 1, 1, 5, 0), 42);
  EXPECT_TRUE(host.errorText.empty());

  // peakTime + 1 is the last time a cached prediction accepts. One second later the answer is 0,
  // and the host gets an error text with its own clock and both times.
  EXPECT_EQ(model.PredictConcentration(1, 1, 1, 1, peakTime + 2, 1), 0);
  EXPECT_EQ(host.errorText, "Time: 4321, t in virtual model = " + std::to_string(peakTime + 2) +
                                "\npeak time: " + std::to_string(peakTime) + "\n");
}

// --- Patient, catalogue set and summary ---

TEST_F(PkModelTest, SetPatientDerivesCovariatesAndConvertsTheRateLimit) {
  ASSERT_EQ(model.SetPatient("Jane", 170, 0, 40, 70, 0, kPropofol, kMarsh, 10, 0), 0);
  EXPECT_STREQ(model.subject, "Jane");
  EXPECT_STREQ(model.drugName, "propofol");
  EXPECT_STREQ(model.setLabel, "Marsh");
  EXPECT_NEAR(model.BSA, 1.809707801753247, 1e-12);
  EXPECT_NEAR(model.LBM, 55.29757785467128, 1e-12);
  EXPECT_DOUBLE_EQ(model.Vc, 0.228 * 70);
  EXPECT_EQ(model.hasEffectSite, 1);
  EXPECT_DOUBLE_EQ(model.infusateConcentration, 10);      // the propofol syringe
  EXPECT_DOUBLE_EQ(model.maxRate_per_s, 70 * 15 / 60.0);  // amount/kg/min to amount/s
  EXPECT_EQ(model.DescribeKinetics(),
            "Vc  = 15.9600 liters       k10 = 0.1190 / minute\n"
            "k12 = 0.1120 / minute     k13 = 0.0419 / minute\n"
            "k21 = 0.0550 / minute     k31 = 0.0033 / minute\n"
            "Ke0 = 0.2500 / minute\n"
            "Lean body mass 55.30 kg   body surface area = 1.81 m^2");

  const double maleBsa = model.BSA;
  model.SetPatient("Jane", 170, 1, 40, 70, 0, kPropofol, kMarsh, 10, 20);
  EXPECT_DOUBLE_EQ(model.BSA, maleBsa);
  EXPECT_NEAR(model.LBM, 49.806574394463674, 1e-12);
  EXPECT_DOUBLE_EQ(model.infusateConcentration, 20);
}

TEST_F(PkModelTest, SummaryOfATimeToPeakSetNamesThePeak) {
  // This set is defined by a time to peak, so the summary prints the peak line in place of the Ke0
  // line.
  model.SetPatient("John", 180, 0, 50, 80, 0, kFentanyl, 0, 10, 0);
  const std::string text = model.DescribeKinetics();
  EXPECT_NE(text.find("\nPeak effect at 3.6940 min\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Ke0"), std::string::npos);
}

// --- ke0 from a time to peak ---

// The time at which the effect site peaks after a unit bolus, found by integrating the
// equations with the model's constants and refining the best sample with a parabola.
double BolusPeakSeconds(const CPkModel& model) {
  const KineticsCase perMinute{
      "model",           model.Vc,          model.k10_per_min, model.k12_per_min,
      model.k13_per_min, model.k21_per_min, model.k31_per_min, 0};
  CompartmentIntegrator bolus(perMinute);
  bolus.SetKe0PerSecond(model.ke0_per_s);
  bolus.AddBolus(1);
  const double h = 1.0 / 512;
  double before = 0, at = 0, t = 0;
  for (;;) {
    bolus.Step(0, h);
    t += h;
    const double after = bolus.Effect();
    if (after < at) {
      const double shift = h / 2 * (before - after) / (before - 2 * at + after);
      return t - h + shift;
    }
    before = at;
    at = after;
  }
}

TEST_F(PkModelTest, TimeToPeakReplacesKe0SoThatABolusPeaksThen) {
  model.SetPatient("Jane", 170, 0, 40, 70, 0, kPropofol, kMarshOrvend, 10, 0);
  ASSERT_DOUBLE_EQ(model.timeToPeak_min, 1.6);
  const int peakTime = model.Initialize("", "tester");
  ASSERT_GT(peakTime, 10);
  EXPECT_DOUBLE_EQ(model.timeToPeak_s, 96);
  EXPECT_NE(model.ke0_per_s, 0.2 / 60);
  EXPECT_EQ(model.mLambda[4], model.ke0_per_s);
  EXPECT_NEAR(BolusPeakSeconds(model), 96, 0.01);
}

TEST_F(PkModelTest, WithoutTimeToPeakTheSetKe0IsKept) {
  model.SetPatient("Jane", 170, 0, 40, 70, 0, kPropofol, kMarsh, 10, 0);
  ASSERT_GT(model.Initialize("", "tester"), 10);
  EXPECT_DOUBLE_EQ(model.ke0_per_s, 0.25 / 60);
  EXPECT_DOUBLE_EQ(model.mLambda[4], 0.25 / 60);
}

// --- Initialize again ---

// Everything Initialize derives, to compare two runs of it exactly.
struct DerivedModel {
  std::array<double, 6> perSecond;
  double timeToPeakSeconds;
  std::array<double, 5> lambda, plasma, effect;
  std::array<double, CPkModel::kPlasmaUdfSize> plasmaUdf;
  std::array<double, CPkModel::kEffectUdfSize> effectUdf;
  int peakTime;

  explicit DerivedModel(const CPkModel& m)
      : perSecond{m.k10_per_s, m.k12_per_s, m.k13_per_s, m.k21_per_s, m.k31_per_s, m.ke0_per_s},
        timeToPeakSeconds(m.timeToPeak_s),
        lambda(m.mLambda),
        plasma(m.p_coef),
        effect(m.e_coef),
        plasmaUdf(m.plasmaUdf),
        effectUdf(m.effectUdf),
        peakTime(m.peakTime) {}
  bool operator==(const DerivedModel&) const = default;
};

struct ReinitializeCase {
  std::string_view name;
  std::int32_t drug, set;
};

std::ostream& operator<<(std::ostream& out, const ReinitializeCase& c) {
  return out << c.name;
}

class ReinitializeTest : public PkModelTest,
                         public ::testing::WithParamInterface<ReinitializeCase> {};

// A session start that is abandoned and tried again calls Initialize once more on the same
// patient: the constants the set gave must not be divided by 60 a second time.
TEST_P(ReinitializeTest, GivesTheSameModelAndReportAgain) {
  testing_support::TempDir dir;
  model.SetPatient("Jane", 170, 0, 40, 70, 0, GetParam().drug, GetParam().set, 10, 0);
  const std::array<double, 7> given{model.k10_per_min,   model.k12_per_min, model.k13_per_min,
                                    model.k21_per_min,   model.k31_per_min, model.ke0_per_min,
                                    model.timeToPeak_min};
  const int firstPeak = model.Initialize(dir.File("first"), "tester");
  ASSERT_GT(firstPeak, 10);
  const DerivedModel first(model);
  EXPECT_DOUBLE_EQ(model.k10_per_s, given[0] / 60);

  EXPECT_EQ(model.Initialize(dir.File("second"), "tester"), firstPeak);
  EXPECT_TRUE(model.IsUsable()) << model.UnusableReason();
  EXPECT_TRUE(DerivedModel(model) == first);
  const std::array<double, 7> after{model.k10_per_min,   model.k12_per_min, model.k13_per_min,
                                    model.k21_per_min,   model.k31_per_min, model.ke0_per_min,
                                    model.timeToPeak_min};
  EXPECT_EQ(after, given);
  model.Close();
  EXPECT_EQ(testing_support::ReadFileBytes(dir.File("second.pk")),
            testing_support::ReadFileBytes(dir.File("first.pk")));
}

INSTANTIATE_TEST_SUITE_P(Sets, ReinitializeTest,
                         ::testing::Values(ReinitializeCase{"PropofolMarsh", kPropofol, kMarsh},
                                           ReinitializeCase{"PropofolMarshOrvend", kPropofol,
                                                            kMarshOrvend},
                                           ReinitializeCase{"Fentanyl", kFentanyl, 0},
                                           ReinitializeCase{"Remifentanil", 18, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Sets that cannot steer an infusion ---

struct UnusableCase {
  // Also becomes the suffix of the test name, so it has to be unique and made of letters, digits
  // or underscores.
  std::string_view name;
  // Runs between Configure and Initialize and damages an otherwise usable three-compartment model.
  void (*spoil)(CPkModel&);
  // A fragment that the refusal text must contain, not the whole sentence.
  std::string_view reason;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const UnusableCase& c) {
  return out << c.name;
}

void ZeroVolume(CPkModel& m) {
  m.Vc = 0;
}
void NotANumber(CPkModel& m) {
  m.k12_per_min = std::numeric_limits<double>::quiet_NaN();
}
void CoincidingExponents(CPkModel& m) {
  // Without transfer into the peripheral compartments their own rates are exponents of the
  // model; the second one equals k10.
  m.k12_per_min = m.k13_per_min = 0;
  m.k21_per_min = m.k10_per_min;
}
void Ke0OnAnExponent(CPkModel& m) {
  m.k12_per_min = m.k21_per_min = m.k13_per_min = m.k31_per_min = 0;
  m.ke0_per_min = m.k10_per_min;
}
void NoReturnFromPeriphery(CPkModel& m) {
  m.k21_per_min = 0;
}
void NoElimination(CPkModel& m) {
  m.k10_per_min = 0;
}
void NoInterval(CPkModel& m) {
  m.interval = 0;
}
void IntervalBeyondTheTable(CPkModel& m) {
  m.interval = 199;
}
void EmptySyringe(CPkModel& m) {
  m.infusateConcentration = 0;
}
void UnresolvableTimeToPeak(CPkModel& m) {
  // So late a peak of so slow a drug is too flat to be told apart from its neighbours 0.01 s
  // away: the ke0 search runs out of halvings.
  m.k12_per_min = m.k21_per_min = m.k13_per_min = m.k31_per_min = 0;
  m.k10_per_min = 0.001;
  m.ke0_per_min = 0.01;
  m.timeToPeak_min = 100000;
}

// Serves both the parameterised test and plain TEST_F cases. The latter have no parameter, so
// GetParam must not be called in them or in this helper.
class UnusableSetTest : public PkModelTest, public ::testing::WithParamInterface<UnusableCase> {
 protected:
  // Expects Initialize to have just run, because it compares the latest message with the stored
  // reason. The ASSERT guards back() on an empty list and leaves only this helper, not the calling
  // test.
  void ExpectRefused(int result, std::string_view reason) {
    EXPECT_EQ(result, CPkModel::kUnusable);
    EXPECT_FALSE(model.IsUsable());
    const std::vector<platform::RecordedMessage> messages = host.ui.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, model.UnusableReason());
    EXPECT_EQ(messages.back().icon, platform::MessageIcon::kExclamation);
    EXPECT_EQ(messages.back().buttons, platform::MessageButtons::kOk);
    EXPECT_NE(model.UnusableReason().find(reason), std::string::npos) << model.UnusableReason();
    EXPECT_NE(model.UnusableReason().find("cannot be started"), std::string::npos);

    PkState state;
    std::int16_t wait = 0, peakEstimate = 0;
    // Plasma control is tried from an empty state, effect-site control from levels of 0.5. Both
    // lie below the target of 2.0, where a usable model would have reason to infuse, so the 0
    // comes from the refusal.
    for (std::int32_t effectSite : {0, 1}) {
      EXPECT_EQ(model.FindInfusionRate(state, 2.0, wait, effectSite, peakEstimate), 0);
      state.plasma[1] = state.effect[1] = 0.5;
    }
  }
};

TEST_P(UnusableSetTest, IsRefusedWithAMessageAndGivesNoDrug) {
  pk_test::Configure(model, pk_test::kThreeCompartments);
  GetParam().spoil(model);
  ExpectRefused(model.Initialize("", "tester"), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, UnusableSetTest,
    ::testing::Values(UnusableCase{"ZeroVolume", ZeroVolume, "central volume"},
                      UnusableCase{"NotANumber", NotANumber, "rate constant"},
                      UnusableCase{"CoincidingExponents", CoincidingExponents, "coincide"},
                      UnusableCase{"Ke0OnAnExponent", Ke0OnAnExponent, "ke0 coincides"},
                      UnusableCase{"NoReturnFromPeriphery", NoReturnFromPeriphery, "never returns"},
                      UnusableCase{"NoElimination", NoElimination, "never be eliminated"},
                      UnusableCase{"NoInterval", NoInterval, "control interval"},
                      UnusableCase{"IntervalBeyondTheTable", IntervalBeyondTheTable,
                                   "control interval"},
                      UnusableCase{"EmptySyringe", EmptySyringe, "syringe concentration"},
                      UnusableCase{"UnresolvableTimeToPeak", UnresolvableTimeToPeak,
                                   "peak effect of a bolus at 100000.0000 minutes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnusableSetTest, ThiopentalSetOfZerosIsRefusedBeforeAnyReport) {
  testing_support::TempDir dir;
  model.SetPatient("Jane", 170, 0, 40, 70, 0, kThiopental, kThiopentalHuman2, 10, 0);
  // A real report path is passed on purpose: the check of the constants has to come before the
  // file is created.
  ExpectRefused(model.Initialize(dir.File("case"), "tester"), "central volume");
  EXPECT_NE(model.UnusableReason().find("thiopental (Human 2)"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("case.pk")));
}

TEST_F(UnusableSetTest, EffectSitePeakBeyondTheTableIsRefused) {
  // An effect site this slow peaks about two hours after an infusion.
  const KineticsCase slow{"slow", 10, 0.006, 0, 0, 0, 0, 0.012};
  pk_test::Configure(model, slow);
  // No concentration is negative, so any entry that no longer reads -1 was written to.
  model.predictionCache.fill(-1);
  ExpectRefused(model.Initialize("", "tester"), "45 minutes");
  const std::vector<std::string> texts = host.ui.MessageTexts();
  // The overflow is reported first and the refusal second, which is the one ExpectRefused looks
  // at. 2700 elements are 45 * 60, one per second.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Internal error: UDF definition exceeds 2700 elements (45 minutes)");
  // Nothing was written past the effect-site table.
  for (double cached : model.predictionCache) {
    ASSERT_EQ(cached, -1);
  }
}

// A set index the drug does not have (a settings file of another version, a hand edit) applies
// only the drug's own values and leaves the kinetics of whatever was applied before: those are
// not this patient's, so no infusion may be steered with them.
TEST_F(UnusableSetTest, SetIndexTheDrugDoesNotHaveIsRefused) {
  // Fentanyl goes first so that usable kinetics are left behind; the wrong propofol set must be
  // refused in spite of them.
  ASSERT_EQ(model.SetPatient("Jane", 170, 0, 40, 70, 0, kFentanyl, 0, 10, 0), 0);
  model.SetPatient("Jane", 170, 0, 40, 70, 0, kPropofol, 12, 10, 0);
  ExpectRefused(model.Initialize("", "tester"), "has no parameter set 12");
  EXPECT_NE(model.UnusableReason().find("propofol"), std::string::npos) << model.UnusableReason();

  model.SetPatient("Jane", 170, 0, 40, 70, 0, 25, 0, 10, 0);
  ExpectRefused(model.Initialize("", "tester"), "drug 25 is not in the catalogue");

  model.SetPatient("Jane", 170, 0, 40, 70, 0, kPropofol, kMarsh, 10, 0);
  EXPECT_GT(model.Initialize("", "tester"), 10);
  EXPECT_TRUE(model.IsUsable());
}

TEST_F(UnusableSetTest, ARefusedModelIsUsableAgainAfterAGoodSet) {
  pk_test::Configure(model, pk_test::kThreeCompartments);
  model.Vc = 0;
  ASSERT_EQ(model.Initialize("", "tester"), CPkModel::kUnusable);
  EXPECT_GT(InitializeCase(pk_test::kThreeCompartments), 10);
  EXPECT_TRUE(model.IsUsable());
}

TEST(ConcentrationForEffectTest, InvertsTheHillCurve) {
  CPkModel model;
  model.E0 = 0;
  model.Emax = 100;
  model.gamma = 4.55;
  model.C50 = 0.669;
  // A field of its own, not recomputed from C50 and gamma here, so it has to be set whenever
  // either changes.
  model.C50PowGamma = std::pow(model.C50, model.gamma);
  const double c80 = model.ConcentrationForEffect(80);
  const double c = std::pow(c80, model.gamma);
  EXPECT_NEAR(100 * c / (model.C50PowGamma + c), 80, 1e-9);
  // With E0 at 0 the inverse is C50 * (E / (Emax - E))^(1 / gamma). Half the maximal effect gives
  // C50 itself, and 80 gives 0.669 * 4^(1 / 4.55), about 0.907.
  EXPECT_NEAR(model.ConcentrationForEffect(50), 0.669, 1e-12);
  // Beyond the maximal effect no concentration reaches it.
  EXPECT_EQ(model.ConcentrationForEffect(100), 0);
  // Put into the plain inverse, 100 would divide by zero and 120 would raise -6 to a fractional
  // power.
  EXPECT_EQ(model.ConcentrationForEffect(120), 0);
}

}  // namespace
