#include "closedloop/closed_loop_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "closedloop/fake_closed_loop_host.h"

namespace {

using testing_support::FakeClosedLoopHost;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// E0 110, Emax 110, gamma 2, c0^2 = 7.5: the inverse gives 3.0 at 50 and 2.5 at 60, and the
// effect of 3.0 is 50.
HillParameters TestCurve() {
  HillParameters curve;
  curve[HillParameters::kC0] = std::sqrt(7.5f);
  curve[HillParameters::kGamma] = 2.0f;
  curve[HillParameters::kEmax] = 110.0f;
  curve[HillParameters::kKe0] = 0.005f;
  curve[HillParameters::kE0] = 110.0f;
  return curve;
}

// The "CL" columns: the head, the NIBP and BIS pairs, ",," for the other ten mask bits, ",,,,".
std::string ClColumns(const std::string& head, const std::string& nibp, const std::string& bis) {
  std::string text = head + nibp + bis;
  for (int bit = 0; bit < 10; ++bit) {
    text += ",,";
  }
  return text + ",,,,";
}

class ClosedLoopControllerTest : public ::testing::Test {
 protected:
  // BIS alone, weight 1, slow controller, BIS target 50, Ce 3, target 3.0.
  ClosedLoopControllerTest() {
    host_.variableMask = closed_loop::MaskBit(closed_loop::kBis);
    host_.weights[closed_loop::kBis] = 1.0f;
    host_.targets[closed_loop::kBis] = 50.0f;
    host_.hill[closed_loop::kBis] = TestCurve();
    host_.effectSite = 3.0f;
    host_.target = 3.0f;
  }

  FakeClosedLoopHost host_;
  CClosedLoopController controller_{host_};
};

TEST_F(ClosedLoopControllerTest, SlowControllerRaisesTargetToThreeAndAHalf) {
  host_.SetSamples(closed_loop::kBis, {60.0f, 60.0f});

  EXPECT_EQ(controller_.Step(100), CClosedLoopController::kDone);

  EXPECT_EQ(host_.clock.TickCountMs(), CClosedLoopController::kStepSleepMs);
  EXPECT_NEAR(host_.target, 3.5f, 1e-4f);
  EXPECT_EQ(host_.recalculations, 1);
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_EQ(host_.lines[0].kind, 0);
  EXPECT_FALSE(host_.lines[0].queryPump);
  EXPECT_EQ(host_.lines[0].text, ClColumns("3.50,0.00,S,", ",,", "3.50,1.00,") + "\n");
  ASSERT_EQ(host_.prompts.size(), 1u);
  EXPECT_EQ(host_.prompts[0].type, 0);
  EXPECT_FALSE(host_.prompts[0].waitForAnswer);
  EXPECT_EQ(host_.prompts[0].text, "CLCalc: BIS ,V:60.00 E50.00, C:3.50 (W=1.00) ");
}

struct FormCase {
  const char* name;
  int controllerType;
  std::vector<float> bisOldestFirst;
  float differentialFactor;
  float expectedTarget;
};

TEST_F(ClosedLoopControllerTest, FastAndSlowFormsWithTheirDifferentialTerm) {
  const FormCase cases[] = {
      {"fast, steady BIS", 1, {60.0f, 60.0f}, 0.0f, 3.5f},
      {"fast, BIS rising by 5", 1, {55.0f, 60.0f}, 0.1f, 4.0f},
      {"fast, never below 0.1", 1, {10.0f, 10.0f}, 0.0f, 0.1f},
      {"slow, no earlier value: no change measured", 0, {60.0f}, 0.5f, 3.5f},
      {"slow, gaps and invalid values skipped", 0, {58.0f, 0.0f, -1.0f, 60.0f, 0.0f}, 0.1f, 3.7f},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClosedLoopHost host;
    host.variableMask = closed_loop::MaskBit(closed_loop::kBis);
    host.weights[closed_loop::kBis] = 1.0f;
    host.targets[closed_loop::kBis] = 50.0f;
    host.hill[closed_loop::kBis] = TestCurve();
    host.effectSite = 3.0f;
    host.target = 5.0f;
    host.controllerType = c.controllerType;
    host.differentialFactor = c.differentialFactor;
    host.SetSamples(closed_loop::kBis, c.bisOldestFirst);
    CClosedLoopController controller(host);

    EXPECT_EQ(controller.Step(100), CClosedLoopController::kDone);

    EXPECT_NEAR(host.target, c.expectedTarget, 1e-4f);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].text.substr(10, 2), c.controllerType == 1 ? "F," : "S,");
  }
}

TEST_F(ClosedLoopControllerTest, KeepsTargetWithinFivePercentButLogsAfterFiveSeconds) {
  host_.SetSamples(closed_loop::kBis, {60.0f, 60.0f});
  host_.target = 3.4f;

  EXPECT_EQ(controller_.Step(5), CClosedLoopController::kDone);
  EXPECT_TRUE(host_.lines.empty());
  EXPECT_TRUE(host_.prompts.empty());

  EXPECT_EQ(controller_.Step(6), CClosedLoopController::kDone);
  EXPECT_EQ(host_.target, 3.4f);
  EXPECT_TRUE(host_.targetsSet.empty());
  EXPECT_EQ(host_.recalculations, 0);
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_EQ(host_.lines[0].text, ClColumns("3.50,0.00,S,", ",,", "3.50,1.00,") + "\n");
  ASSERT_EQ(host_.prompts.size(), 1u);
  EXPECT_EQ(host_.prompts[0].text, "CLCalc: BIS ,V:60.00 E50.00, C:3.50 (W=1.00) ");
}

TEST_F(ClosedLoopControllerTest, FivePercentBoundary) {
  struct Case {
    float target;
    bool replaced;
  };
  for (const Case c : {Case{3.34f, false}, Case{3.32f, true}, Case{3.66f, false}, Case{3.68f, true},
                       Case{kNaN, true}}) {
    SCOPED_TRACE(c.target);
    host_.SetSamples(closed_loop::kBis, {60.0f, 60.0f});
    host_.target = c.target;
    host_.recalculations = 0;
    controller_.Step(100);
    EXPECT_EQ(host_.recalculations, c.replaced ? 1 : 0);
    if (c.replaced) {
      EXPECT_NEAR(host_.target, 3.5f, 1e-4f);
    }
  }
}

TEST_F(ClosedLoopControllerTest, SuppressionHoldsTargetAtEffectSite) {
  host_.SetSamples(closed_loop::kBis, {60.0f, 60.0f});
  host_.effectSite = 2.5f;  // desired 2.5 + 3.0 - 2.5 = 3.0
  host_.eeg.suppressionRatio_percent = 3.0f;

  EXPECT_EQ(controller_.Step(100), CClosedLoopController::kDone);

  EXPECT_FLOAT_EQ(host_.target, 2.5f);
  EXPECT_EQ(host_.recalculations, 1);
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_EQ(host_.lines[0].text, ClColumns("2.50,0.00,S,", ",,", "3.00,1.00,") + "sup\n");
  ASSERT_EQ(host_.prompts.size(), 1u);
  EXPECT_EQ(host_.prompts[0].text, "Suppression. No concentration increase.");
}

TEST_F(ClosedLoopControllerTest, LimitsTargetToTenAndToTheDrugMaximum) {
  struct Case {
    const char* name;
    float effectSite;
    float bis;
    float maxConcentration;
    float expected;
  };
  const Case cases[] = {
      {"above 10", 8.0f, 110.0f, 20.0f, 10.0f},    // 8 + 3.0 - 0
      {"drug maximum", 8.0f, 110.0f, 4.0f, 4.0f},  // 11 limited by the drug
      {"below 0", 3.0f, 0.5f, 20.0f, 0.0f},        // 3 + 3.0 - 40.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.effectSite = c.effectSite;
    host_.maxConcentration = c.maxConcentration;
    host_.target = 5.0f;
    host_.SetSamples(closed_loop::kBis, {c.bis});
    controller_.Step(100);
    EXPECT_FLOAT_EQ(host_.target, c.expected);
  }
}

TEST_F(ClosedLoopControllerTest, NoValidBisNoActionAndSaysWhy) {
  struct Case {
    std::int16_t monitorType;
    bool dataValid;
    const char* shown;
    const char* logged;
  };
  const Case cases[] = {
      {CEegMonitor::kAspectA2000, true, "Low SQI. No closed-loop possible. Please wait !!",
       "Closedloop not used. Low SQI.\n"},
      {CEegMonitor::kAspectA2000, false,
       "No data. No closed-loop possible. Please check your connection !!",
       "Closedloop not used. No Data.\n"},
      {CEegMonitor::kAspectA1000, false,
       "No data. No closed-loop possible. Please check your connection !!",
       "Closedloop not used. No Data.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    FakeClosedLoopHost host;
    host.variableMask = closed_loop::MaskBit(closed_loop::kBis);
    host.weights[closed_loop::kBis] = 1.0f;
    host.hill[closed_loop::kBis] = TestCurve();
    host.SetSamples(closed_loop::kBis, {60.0f, 60.0f});
    host.target = 3.0f;
    host.eeg = EegReading{c.monitorType, false, c.dataValid, -1.0f, -1.0f};
    CClosedLoopController controller(host);

    EXPECT_EQ(controller.Step(3), CClosedLoopController::kDone);

    EXPECT_TRUE(host.targetsSet.empty());
    EXPECT_EQ(host.recalculations, 0);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].kind, 2);
    EXPECT_EQ(host.lines[0].text, c.logged);
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0].type, 0);
    EXPECT_EQ(host.prompts[0].text, c.shown);
  }
}

TEST_F(ClosedLoopControllerTest, ClosedSessionDuringInformationLineAborts) {
  host_.SetSamples(closed_loop::kBis, {60.0f, 60.0f});
  host_.promptResult = prompt_result::kStopped;
  EXPECT_EQ(controller_.Step(100), CClosedLoopController::kAborted);

  host_.eeg.sqiOk = false;
  EXPECT_EQ(controller_.Step(101), CClosedLoopController::kAborted);
}

TEST_F(ClosedLoopControllerTest, UnusableHillRowIsLeftOutAndTheOthersCarryTheWeight) {
  HillParameters nanC0 = TestCurve();
  nanC0[HillParameters::kC0] = kNaN;
  HillParameters infiniteE0 = TestCurve();
  infiniteE0[HillParameters::kE0] = kInfinity;
  HillParameters flat = TestCurve();
  flat[HillParameters::kGamma] = 0.0f;
  for (const HillParameters& broken : {nanC0, infiniteE0, flat}) {
    FakeClosedLoopHost host;
    host.variableMask =
        closed_loop::MaskBit(closed_loop::kNibp) | closed_loop::MaskBit(closed_loop::kBis);
    host.weights[closed_loop::kNibp] = 0.5f;
    host.weights[closed_loop::kBis] = 0.5f;
    host.targets[closed_loop::kNibp] = 50.0f;
    host.hill[closed_loop::kNibp] = TestCurve();
    host.hill[closed_loop::kBis] = broken;
    host.SetSamples(closed_loop::kNibp, {60.0f, 60.0f});
    host.SetSamples(closed_loop::kBis, {80.0f, 80.0f});
    host.effectSite = 3.0f;
    host.target = 2.0f;
    CClosedLoopController controller(host);

    controller.Step(100);

    EXPECT_NEAR(host.target, 3.5f, 1e-4f);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].text, ClColumns("3.50,0.00,S,", "3.50,0.50,", ",,") + "\n");
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0].text,
              "CLCalc: NIBP,V:60.00 E50.00, C:3.50 (W=0.50) BIS ,no usable curve ");
  }
}

TEST_F(ClosedLoopControllerTest, NoUsableVariableNoAction) {
  struct Case {
    const char* name;
    float c0;
    std::vector<float> bis;
  };
  const Case cases[] = {
      {"NaN Hill row", kNaN, {60.0f, 60.0f}},
      {"no measurement yet", std::sqrt(7.5f), {0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.hill[closed_loop::kBis][HillParameters::kC0] = c.c0;
    host_.SetSamples(closed_loop::kBis, c.bis);
    host_.lines.clear();
    host_.prompts.clear();

    controller_.Step(100);

    EXPECT_TRUE(host_.targetsSet.empty());
    EXPECT_EQ(host_.recalculations, 0);
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_EQ(host_.lines[0].kind, 2);
    EXPECT_EQ(host_.lines[0].text, "Closedloop not used. No usable variable.\n");
    ASSERT_EQ(host_.prompts.size(), 1u);
    EXPECT_EQ(host_.prompts[0].text,
              "No measurement with a usable Hill curve. No closed-loop possible. Please wait !!");
  }
}

TEST(ClosedLoopControllerRiseTest, RisesHalfAUnitEveryFiftySecondsWhileBisIsAboveTarget) {
  struct Case {
    const char* name;
    std::uint32_t targetMode;
    float bis;
    float maxConcentration;
    float expectedAt49;
    float expectedAt200;
    int recalculations;
  };
  const Case cases[] = {
      {"plasma steering, BIS 80", system_mode::kPlasmaSteering, 80.0f, 20.0f, 1.0f, 3.0f, 4},
      {"effect-site steering, BIS 80", system_mode::kEffectSiteSteering, 80.0f, 20.0f, 1.0f, 3.0f,
       4},
      {"BIS 45 below target", system_mode::kPlasmaSteering, 45.0f, 20.0f, 1.0f, 1.0f, 0},
      {"no valid BIS", system_mode::kPlasmaSteering, -1.0f, 20.0f, 1.0f, 1.0f, 0},
      {"bolus/infusion mode", system_mode::kManualMode, 80.0f, 20.0f, 1.0f, 1.0f, 0},
      {"stops at the drug maximum", system_mode::kPlasmaSteering, 80.0f, 2.2f, 1.0f, 2.2f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClosedLoopHost host;
    host.systemMode = system_mode::kSimulation | system_mode::kRunning |
                      system_mode::kClosedLoopCapable | system_mode::kInductionRise | c.targetMode;
    host.targets[closed_loop::kBis] = 50.0f;
    host.eeg.bis = c.bis;
    host.maxConcentration = c.maxConcentration;
    host.target = 1.0f;
    CClosedLoopController controller(host);

    for (std::int32_t now = 0; now <= 200; ++now) {
      ASSERT_EQ(controller.Step(now), CClosedLoopController::kDone);
      if (now == 49) {
        EXPECT_FLOAT_EQ(host.target, c.expectedAt49);
      }
    }

    EXPECT_FLOAT_EQ(host.target, c.expectedAt200);
    EXPECT_EQ(host.recalculations, c.recalculations);
    EXPECT_EQ(host.lastRiseTime, 200);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_TRUE(host.prompts.empty());
  }
}

TEST(ClosedLoopControllerRiseTest, RisesAtTheSecondsItIsDue) {
  FakeClosedLoopHost host;
  host.systemMode =
      system_mode::kSimulation | system_mode::kInductionRise | system_mode::kPlasmaSteering;
  host.targets[closed_loop::kBis] = 50.0f;
  host.eeg.bis = 80.0f;
  CClosedLoopController controller(host);

  for (std::int32_t now = 0; now <= 150; ++now) {
    controller.Step(now);
  }

  EXPECT_EQ(host.targetsSet, (std::vector<float>{0.5f, 1.0f, 1.5f}));
}

TEST(ClosedLoopControllerIdleTest, LeavesTheTargetAloneOutsideAnEngagedLiveLoop) {
  struct Case {
    const char* name;
    std::uint32_t mode;
  };
  const Case cases[] = {
      {"closed loop off", FakeClosedLoopHost::kClosedLoopSession & ~system_mode::kClosedLoopOn},
      {"track replay",
       (FakeClosedLoopHost::kClosedLoopSession & ~system_mode::kRunModeMask) | system_mode::kTrack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClosedLoopHost host;
    host.systemMode = c.mode;
    host.variableMask = closed_loop::MaskBit(closed_loop::kBis);
    host.weights[closed_loop::kBis] = 1.0f;
    host.hill[closed_loop::kBis] = TestCurve();
    host.SetSamples(closed_loop::kBis, {60.0f, 60.0f});
    host.target = 3.0f;
    CClosedLoopController controller(host);

    EXPECT_EQ(controller.Step(100), CClosedLoopController::kDone);

    EXPECT_TRUE(host.targetsSet.empty());
    EXPECT_TRUE(host.lines.empty());
    EXPECT_TRUE(host.prompts.empty());
  }
}

}  // namespace
