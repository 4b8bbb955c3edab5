#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "devices/pumps/simulated_pump.h"
#include "pk/pk_model.h"
#include "platform/system_mode.h"
#include "testing/fake_session.h"

namespace {

using testing_support::FakeSession;

constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kMarsh = 8;
constexpr float kSyringe = 10;  // mg/ml
// Propofol's 15 mg/kg/min for 70 kg, as ml/h of the 10 mg/ml syringe.
constexpr double kModelMaxRate = 70 * 15 / 60.0 * 3600 / kSyringe;
constexpr std::string_view kMaxConcentrationMessage = "Max. desired concentration exceeded ! ";

// The simulated pump with a record of every rate the infusion step commanded, before the pump
// applied its own limit.
class RateRecordingPump : public CSimulatedPump {
 public:
  using CSimulatedPump::CSimulatedPump;

  struct Command {
    std::int32_t time;
    double rate;
  };

  void SetInfusionRate(double rate_ml_h, std::int32_t now) override {
    commanded.push_back({now, rate_ml_h});
    CSimulatedPump::SetInfusionRate(rate_ml_h, now);
  }

  // A reading the step takes instead of the simulated total, as a pump that lost its count.
  double ReadVolumeInfused(std::int32_t now) override {
    return reportedVolume.value_or(CSimulatedPump::ReadVolumeInfused(now));
  }

  std::vector<Command> commanded;
  std::optional<double> reportedVolume;
};

// One infusion step as seen from outside: the target in force, the rate commanded and the
// rate the pump ran, and the concentrations the step displayed.
struct Step {
  std::int32_t time;
  float target;
  double commanded;
  float running;
  float plasma;
  float effect;
};

class InfusionStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.SetDocument(&session);
    ASSERT_EQ(model.SetPatient("Test", 170, 0, 40, 70, 0, kPropofol, kMarsh, 10, kSyringe), 0);
    ASSERT_GT(model.Initialize("", "tester"), model.interval);
    session.SetRelativeTime(0);
    SetTargetMode(system_mode::kPlasmaSteering);
    pump.ConnectQuietly(session, model);
  }

  void SetTargetMode(std::uint32_t mode) {
    session.SetSystemMode(system_mode::kSimulation | system_mode::kRunning | mode);
  }

  // Calls the step for every session second up to `last`, as the main loop does. After every
  // step the pump's model state must equal a course computed second by second from the volume
  // the pump delivered: that pins the elapsed time and the volume each step used.
  void RunUntil(std::int32_t last) {
    for (; now <= last; ++now) {
      session.SetRelativeTime(now);
      pump.Infuse(now);
      FollowDeliveredVolume();
      if (pump.commanded.size() > steps.size()) {
        RecordStep();
      }
    }
  }

  void FollowDeliveredVolume() {
    const double volume = pump.GetVolumeInfused(now);
    model.Advance(volume - shadowVolume, shadow, 1, 1);
    shadowVolume = volume;
    peakEffect = std::max(peakEffect, shadow.EffectConcentration());
  }

  void RecordStep() {
    const auto concentrations = session.Concentrations();
    ASSERT_FALSE(concentrations.empty());
    steps.push_back({now, session.GetTargetConcentration(), pump.commanded.back().rate,
                     pump.GetInfusionRate(), concentrations.back().plasma,
                     concentrations.back().effectSite});
    const PkState& state = pump.GetPkState();
    ASSERT_NEAR(state.PlasmaConcentration(), shadow.PlasmaConcentration(),
                1e-9 * (1 + shadow.PlasmaConcentration()))
        << "at " << now;
    ASSERT_NEAR(state.EffectConcentration(), shadow.EffectConcentration(),
                1e-9 * (1 + shadow.EffectConcentration()))
        << "at " << now;
  }

  std::vector<std::int32_t> StepTimes() const {
    std::vector<std::int32_t> times;
    for (const Step& step : steps) {
      times.push_back(step.time);
    }
    return times;
  }

  FakeSession session;
  CPkModel model;
  RateRecordingPump pump{&session, &model};
  std::int32_t now = 0;
  std::vector<Step> steps;
  PkState shadow;
  double shadowVolume = 0;
  double peakEffect = 0;
};

TEST_F(InfusionStepTest, PlasmaSteeringReachesEveryTargetAtTheEndOfEachUnlimitedStep) {
  session.SetTargetConcentration(4);
  RunUntil(1199);
  session.SetTargetConcentration(6);
  RunUntil(2399);
  session.SetTargetConcentration(2);
  RunUntil(3600);

  ASSERT_EQ(steps.size(), 361u);
  int checked = 0, limited = 0, zero = 0;
  for (std::size_t k = 1; k < steps.size(); ++k) {
    const Step& before = steps[k - 1];
    ASSERT_GE(before.commanded, 0);
    ASSERT_LE(before.running, CSimulatedPump::kMaxRate);
    if (before.commanded == 0) {
      ++zero;
      EXPECT_GT(steps[k].plasma, before.target) << "at " << steps[k].time;
    } else if (before.commanded > CSimulatedPump::kMaxRate) {
      EXPECT_EQ(before.running, CSimulatedPump::kMaxRate);
      ++limited;
      EXPECT_LT(steps[k].plasma, before.target) << "at " << steps[k].time;
    } else {
      ++checked;
      EXPECT_NEAR(steps[k].plasma, before.target, 1e-5 * before.target) << "at " << steps[k].time;
    }
  }
  // The first steps run at the pump's limit, the lowered target lets the level fall freely.
  EXPECT_GT(limited, 0);
  EXPECT_GT(zero, 0);
  EXPECT_GT(checked, 250);
  EXPECT_NEAR(steps.back().plasma, 2.0f, 1e-5);
}

TEST_F(InfusionStepTest, EffectSiteSteeringReachesTheTargetWithoutOvershoot) {
  SetTargetMode(system_mode::kEffectSiteSteering);
  session.SetTargetConcentration(3);
  RunUntil(3600);

  // Checked second by second, not only at the steps.
  EXPECT_LE(peakEffect, 3.0 * 1.01);
  EXPECT_GE(peakEffect, 3.0 * 0.99);
  const auto reached = std::find_if(steps.begin(), steps.end(),
                                    [](const Step& s) { return s.effect >= 3.0f * 0.99f; });
  ASSERT_NE(reached, steps.end());
  EXPECT_LT(reached->time, 300);
  EXPECT_NEAR(steps.back().effect, 3.0f, 0.01 * 3.0);
  // Steered through the effect site, the plasma level runs well above the target at first.
  float plasmaPeak = 0;
  for (const Step& step : steps) {
    plasmaPeak = std::max(plasmaPeak, step.plasma);
  }
  EXPECT_GT(plasmaPeak, 1.5f * 3.0f);
  for (const Step& step : steps) {
    ASSERT_GE(step.commanded, 0);
    ASSERT_LE(step.commanded, kModelMaxRate);
  }
}

TEST_F(InfusionStepTest, ForcedStepRunsAtTheNextSecondAndRestartsTheInterval) {
  session.SetTargetConcentration(3);
  RunUntil(600);
  // Three seconds after the step at 600 the target changes and the session forces a step.
  RunUntil(602);
  session.SetTargetConcentration(4);
  pump.SetForceInfuse(1);
  RunUntil(640);

  const std::vector<std::int32_t> times = StepTimes();
  const std::vector<std::int32_t> tail(times.end() - 5, times.end());
  EXPECT_EQ(tail, (std::vector<std::int32_t>{600, 603, 613, 623, 633}));
  EXPECT_EQ(pump.GetNextInfusionTime(), 643);
  // The step at 603 advanced the model by 3 s (the shadow check) and aimed at the new target.
  const Step& afterForced = steps[steps.size() - 3];
  EXPECT_NEAR(afterForced.plasma, 4.0f, 1e-5 * 4);

  // Every step told the view, stored a data line and took a sample.
  const auto codes = session.ViewCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 224), static_cast<long>(times.size()));
  EXPECT_EQ(session.StoreDataTimes(), times);
  EXPECT_EQ(session.SampleTimes(), times);
}

TEST_F(InfusionStepTest, ManualBolusIsGivenWithinOneIntervalAndCountedDown) {
  SetTargetMode(system_mode::kManualMode);
  pump.SetManualRate(0);
  pump.SetBolusToGo(5);
  RunUntil(20);

  // 5 ml within 10 s is 1800 ml/h; the pump runs 1200, so a third is left for the next step.
  ASSERT_EQ(pump.commanded.size(), 3u);
  EXPECT_DOUBLE_EQ(pump.commanded[0].rate, 1800);
  EXPECT_NEAR(pump.commanded[1].rate, 600, 1e-3);
  EXPECT_EQ(pump.commanded[2].rate, 0);
  EXPECT_EQ(pump.GetBolusToGo(), 0.0f);
  EXPECT_NEAR(pump.GetVolumeInfused(20), 5.0, 1e-4);

  pump.SetManualRate(30);
  RunUntil(30);
  EXPECT_DOUBLE_EQ(pump.commanded.back().rate, 30);
}

TEST_F(InfusionStepTest, ManualRatesAreKeptWithinZeroAndTheDrugsMaximum) {
  SetTargetMode(system_mode::kManualMode);
  struct Case {
    float manual;
    double expected;
  };
  const std::vector<Case> cases = {
      {std::numeric_limits<float>::quiet_NaN(), 0}, {-50, 0}, {10000, kModelMaxRate}, {100, 100}};
  for (const Case& c : cases) {
    pump.SetManualRate(c.manual);
    pump.SetForceInfuse(1);
    RunUntil(now);
    EXPECT_DOUBLE_EQ(pump.commanded.back().rate, c.expected) << c.manual;
  }
  EXPECT_NE(session.ErrorText().find("Infusion rate not a number at time 0: 0 ml/h commanded\n"),
            std::string::npos)
      << session.ErrorText();
}

TEST_F(InfusionStepTest, LongGapIsLoggedAndSpreadOverAtMost180Seconds) {
  session.SetTargetConcentration(3);
  RunUntil(1000);
  const PkState before = pump.GetPkState();
  const double volumeBefore = pump.GetVolumeInfused(1000);
  const double volumeAfter = pump.GetVolumeInfused(1300);

  // The process was suspended: the next call comes 300 s later.
  session.SetRelativeTime(1300);
  pump.Infuse(1300);

  EXPECT_NE(session.ErrorText().find("Interval = 300 at time 1300\n"), std::string::npos)
      << session.ErrorText();
  PkState over180 = before, over300 = before;
  model.Advance(volumeAfter - volumeBefore, over180, 180, 1);
  model.Advance(volumeAfter - volumeBefore, over300, 300, 1);
  EXPECT_NEAR(pump.GetPkState().PlasmaConcentration(), over180.PlasmaConcentration(), 1e-12);
  EXPECT_NEAR(pump.GetPkState().EffectConcentration(), over180.EffectConcentration(), 1e-12);
  EXPECT_GT(std::fabs(over180.PlasmaConcentration() - over300.PlasmaConcentration()), 1e-3);
  EXPECT_EQ(pump.GetNextInfusionTime(), 1310);
}

TEST_F(InfusionStepTest, ClockSetBackByMoreThanTwoIntervalsStepsAtOnce) {
  session.SetTargetConcentration(3);
  RunUntil(1000);  // next step due at 1010
  const std::size_t stored = session.StoreDataTimes().size();

  pump.Infuse(1005);
  pump.Infuse(995);  // set back, but by less than two intervals
  EXPECT_EQ(session.StoreDataTimes().size(), stored);

  pump.Infuse(989);
  ASSERT_EQ(session.StoreDataTimes().size(), stored + 1);
  EXPECT_EQ(session.StoreDataTimes().back(), 989);
  EXPECT_EQ(pump.GetNextInfusionTime(), 999);
  EXPECT_NE(session.ErrorText().find("Interval = -11 at time 989\n"), std::string::npos)
      << session.ErrorText();
}

// A total that went back (the pump lost its count) gives the model no drug for the step; taking
// the difference would take drug out of the modelled patient and raise the next rate.
TEST_F(InfusionStepTest, PumpTotalThatWentBackDeliversNothingToTheModel) {
  session.SetTargetConcentration(3);
  RunUntil(1000);
  PkState expected = pump.GetPkState();
  model.Advance(0, expected, 10, 1);

  pump.reportedVolume = 0.0;
  session.SetRelativeTime(1010);
  pump.Infuse(1010);

  EXPECT_NE(session.ErrorText().find(" ml below the last step at time 1010\n"), std::string::npos)
      << session.ErrorText();
  EXPECT_NEAR(pump.GetPkState().PlasmaConcentration(), expected.PlasmaConcentration(), 1e-12);
  EXPECT_NEAR(pump.GetPkState().EffectConcentration(), expected.EffectConcentration(), 1e-12);
}

// A clock set back still lets the model run one interval on what the pump delivered.
TEST_F(InfusionStepTest, ClockSetBackAdvancesTheModelByOneInterval) {
  session.SetTargetConcentration(3);
  RunUntil(1000);
  PkState expected = pump.GetPkState();
  model.Advance(0, expected, 10, 1);

  pump.reportedVolume = pump.GetVolumeInfused(1000);
  session.SetRelativeTime(980);
  pump.Infuse(980);

  EXPECT_NEAR(pump.GetPkState().PlasmaConcentration(), expected.PlasmaConcentration(), 1e-12);
  EXPECT_NEAR(pump.GetPkState().EffectConcentration(), expected.EffectConcentration(), 1e-12);
}

TEST_F(InfusionStepTest, TargetAboveTheDrugsMaximumIsHeldAtTheMaximum) {
  session.SetTargetConcentration(40);
  RunUntil(1200);

  ASSERT_FALSE(session.Ui().MessageTexts().empty());
  EXPECT_EQ(session.Ui().MessageTexts().front(), kMaxConcentrationMessage);
  float highest = 0;
  for (const Step& step : steps) {
    highest = std::max(highest, step.plasma);
  }
  EXPECT_LE(highest, model.maxConcentration * (1 + 1e-5));
  EXPECT_NEAR(steps.back().plasma, model.maxConcentration, 1e-5 * model.maxConcentration);
  EXPECT_EQ(session.GetTargetConcentration(), 40.0f);
}

TEST(InfusionStepWithoutModel, ModelTheSessionCouldNotInitialiseGivesNoDrug) {
  FakeSession session;
  CPkModel model;
  model.SetDocument(&session);
  ASSERT_EQ(model.SetPatient("Test", 170, 0, 40, 70, 0, kPropofol, kMarsh, 10, kSyringe), 0);
  model.Vc = 0;
  ASSERT_EQ(model.Initialize("", "tester"), CPkModel::kUnusable);
  RateRecordingPump pump{&session, &model};
  pump.ConnectQuietly(session, model);
  session.SetTargetConcentration(3);

  for (std::uint32_t mode : {system_mode::kPlasmaSteering, system_mode::kManualMode}) {
    session.SetSystemMode(system_mode::kSimulation | system_mode::kRunning | mode);
    pump.SetManualRate(100);
    pump.SetForceInfuse(1);
    pump.Infuse(0);
  }
  ASSERT_EQ(pump.commanded.size(), 2u);
  EXPECT_EQ(pump.commanded[0].rate, 0);
  EXPECT_EQ(pump.commanded[1].rate, 0);
  EXPECT_EQ(session.Concentrations().back().plasma, 0.0f);
  const std::string log = session.ErrorText();
  const std::string line = "No usable kinetic model, no infusion: " + model.UnusableReason();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "reported once";
}

}  // namespace
