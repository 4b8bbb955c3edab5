// The closed-loop start-up of a session on a simulated patient, in virtual time: the induction
// of both methods, the switch-on questions and closed loop holding BIS at its target.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devices/monitors/simulated_patient.h"
#include "session/doc_session_fixture.h"

namespace doc_testing {
namespace {

constexpr float kBisTarget = 50.0f;
constexpr std::int32_t kPropofol = 7;

// What the anaesthetist sees of the patient: its noise-free BIS at session seconds.
struct BisTrace {
  std::mutex mutex;
  std::vector<std::pair<std::int32_t, double>> points;
};

class ClosedLoopStartupTest : public DocSessionTest {
 protected:
  ClosedLoopStartupTest() {
    dialog.edit = [this](settings::SessionConfiguration& c) {
      c.mode = settings::configured_mode::kClosedLoop;
      c.bayes = bayes;
      c.drugIndex = kPropofol;
      c.setIndex = 0;
      c.initialConcentration = 2.0;
      c.bisTargetPercent = kBisTarget;
    };
    doc->SetVirtualPatientOption("default");
    user.SetReply(PromptId::kSkipBpCountdown, Reply::kButton1);
    user.SetReply(PromptId::kInductionCountdown, Reply::kHold);
    user.SetReply(PromptId::kBayesMethodEnabled, Reply::kHold);
    user.SetReply(PromptId::kInductionMaintaining, Reply::kHold);
    user.SetReply(PromptId::kHillPleaseWait, Reply::kHold);
    user.SetReply(PromptId::kDefaultMethodEnabled, Reply::kHold);
    user.SetReply(PromptId::kClosedLoopInsufficient, Reply::kHold);
    user.SetReply(PromptId::kLowestTarget, Reply::kButton1);
    user.SetReply(PromptId::kNoConvergence, Reply::kButton1);
    user.OnMonitorValues([this] {
      const CSimulatedPatientEeg* patient = doc->GetSimulatedPatient();
      if (patient != nullptr) {
        std::lock_guard lock(trace.mutex);
        trace.points.emplace_back(doc->GetRelativeTime(),
                                  patient->GetPatient().Bis(patient->GetEffectSiteConcentration()));
      }
    });
  }

  // The document's threads write into the trace: they end before the trace goes.
  ~ClosedLoopStartupTest() override { CloseDocument(); }

  std::uint32_t Phase() const { return doc->GetSystemMode() & system_mode::kInductionPhase; }

  // Runs the session on in steps of `step` seconds until `done` holds or second `last` passed.
  template <typename Condition>
  bool RunUntil(Condition done, std::int32_t last, std::int32_t step = 10) {
    for (std::int32_t second = doc->GetRelativeTime() + step; second <= last; second += step) {
      if (done()) {
        return true;
      }
      RunUntilSecond(second);
    }
    return done();
  }

  // Answers the switch-on questions: BIS weight 1, no differential part, slow controller,
  // effect-site target; waits until the toggle has been dealt with.
  void SwitchClosedLoopOn() {
    user.SetValueReplies(PromptId::kBisWeight, {1.0});
    user.SetValueReplies(PromptId::kDifferentialFactor, {0.0});
    user.SetReply(PromptId::kFastOrSlowController, Reply::kButton2);
    user.SetReply(PromptId::kPlasmaOrEffectTarget, Reply::kButton2);
    doc->RequestClosedLoopToggle(true);
    ASSERT_TRUE(RunUntil(
        [this] { return (doc->GetSystemMode() & system_mode::kClosedLoopTogglePending) == 0; },
        doc->GetRelativeTime() + 60, 1));
  }

  // The noise-free BIS from second `from` on.
  std::vector<std::pair<std::int32_t, double>> TraceFrom(std::int32_t from) {
    std::lock_guard lock(trace.mutex);
    std::vector<std::pair<std::int32_t, double>> points;
    for (const auto& point : trace.points) {
      if (point.first >= from) {
        points.push_back(point);
      }
    }
    return points;
  }

  std::string ReadReport() const {
    std::ifstream in(dir.File("case.pk"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool bayes = false;
  BisTrace trace;
};

TEST_F(ClosedLoopStartupTest, DefaultMethodWaitsForTenBisValuesThenRisesThenMaintains) {
  StartSimulation();
  EXPECT_EQ(user.PromptsShown("Waiting for 10 BIS values and 2 BP values. Press SKIP to skip BP"),
            1);
  // Skip was pressed at once: the BP countdown is gone and the texts say so, one for each BIS
  // value the countdown still waits for.
  EXPECT_EQ(user.PromptsShown("BIS values and 0 BP values."), 10);
  EXPECT_EQ(user.PromptsShown("BIS values and 0 BP values. Press SKIP"), 0);
  EXPECT_EQ(doc->GetBisCountdown(), 0);
  EXPECT_EQ(Phase(), system_mode::kInductionRise);
  EXPECT_EQ(doc->GetSampleHistory().Count(), 10u);

  // During the rise the target grows by 0.5 every 50 s while BIS is above its target.
  RunUntilSecond(160);
  EXPECT_FLOAT_EQ(doc->GetTargetConcentration(), 2.0f + 3 * 0.5f);

  EXPECT_EQ(doc->StepInduction(), 0);
  EXPECT_EQ(Phase(), system_mode::kInductionMaintaining);
  EXPECT_EQ(user.PromptsShown(PromptId::kInductionMaintaining), 1);
  const float held = doc->GetTargetConcentration();
  RunUntilSecond(300);
  EXPECT_FLOAT_EQ(doc->GetTargetConcentration(), held);
}

TEST_F(ClosedLoopStartupTest, DefaultMethodFitsTheCurvesAndEnablesClosedLoop) {
  StartSimulation();
  ASSERT_TRUE(RunUntil([this] { return doc->GetTargetConcentration() >= 5.5f; }, 900));
  ASSERT_EQ(doc->StepInduction(), 0);
  ASSERT_EQ(doc->StepInduction(), 0);
  EXPECT_EQ(Phase() == system_mode::kInductionCalculating || Phase() == 0, true);
  ASSERT_TRUE(RunUntil([this] { return Phase() == 0; }, doc->GetRelativeTime() + 600));
  EXPECT_EQ(user.PromptsShown(PromptId::kHillPleaseWait), 1);
  EXPECT_EQ(user.PromptsShown(PromptId::kDefaultMethodEnabled), 1);
  ASSERT_NE(doc->GetClosedLoopVariableMask() & 0x002, 0);
  EXPECT_NE(doc->GetSystemMode() & system_mode::kClosedLoopCapable, 0u);
  // The fitted curve is active and gives the BIS target its entry range.
  const HillParameters bis = doc->GetActiveHillRow(closed_loop::kBis);
  const auto [lowest, highest] = doc->GetTargetEntryRange(closed_loop::kBis);
  EXPECT_FLOAT_EQ(highest, bis[HillParameters::kE0]);
  EXPECT_FLOAT_EQ(lowest, bis[HillParameters::kE0] - 0.95f * bis[HillParameters::kEmax]);
  ASSERT_EQ(doc->GetBisParameterHistory().Count(), 1u);
  EXPECT_EQ(doc->GetBisParameterHistory().Newest()->time, 0);
  const std::string report = ReadReport();
  EXPECT_NE(report.find(",CLVarsPossible, 2"), std::string::npos);
  EXPECT_NE(report.find(",CL possible for ...,BIS "), std::string::npos);
}

TEST_F(ClosedLoopStartupTest, StepsOfTheInductionAtOnceFindTooLittleDataOrACurve) {
  StartSimulation();
  ASSERT_EQ(doc->StepInduction(), 0);
  ASSERT_EQ(doc->StepInduction(), 0);
  ASSERT_TRUE(RunUntil([this] { return Phase() == 0; }, 600));
  // Whatever the fit found, what is shown and the capability agree with the mask.
  if (doc->GetClosedLoopVariableMask() == 0) {
    EXPECT_EQ(doc->GetSystemMode() & system_mode::kClosedLoopCapable, 0u);
    EXPECT_EQ(user.PromptsShown(PromptId::kClosedLoopInsufficient), 1);
    doc->RequestClosedLoopToggle(true);
    RunUntilSecond(doc->GetRelativeTime() + 20);
    EXPECT_EQ(doc->GetSystemMode() & system_mode::kClosedLoopOn, 0u);
  } else {
    EXPECT_NE(doc->GetSystemMode() & system_mode::kClosedLoopCapable, 0u);
    EXPECT_EQ(user.PromptsShown(PromptId::kDefaultMethodEnabled), 1);
  }
  // Later steps of the view do nothing once the induction is over.
  const std::uint32_t mode = doc->GetSystemMode();
  EXPECT_EQ(doc->StepInduction(), 0);
  EXPECT_EQ(doc->GetSystemMode(), mode);
}

TEST_F(ClosedLoopStartupTest, BayesMethodStartsTheEstimatorAtOnce) {
  bayes = true;
  StartSimulation();
  EXPECT_EQ(user.PromptsShown("Waiting for 1 BIS values and 1 BP values. Press SKIP to skip BP"),
            1);
  EXPECT_EQ(Phase(), 0u);
  EXPECT_EQ(user.PromptsShown(PromptId::kBayesMethodEnabled), 1);
  // The priors are the starting curves; the estimator soon has a curve of its own for BIS.
  ASSERT_TRUE(RunUntil([this] { return (doc->GetClosedLoopVariableMask() & 0x002) != 0; }, 300));
  EXPECT_EQ(doc->GetBisParameterHistory().Count(), 2u);
  const std::string report = ReadReport();
  EXPECT_NE(report.find("Using Bayes method. Parameters calculated continuously. "),
            std::string::npos);
  EXPECT_NE(report.find("BAYES___BIS  , "), std::string::npos);

  // The model-age display rotates over NIBP and BIS.
  for (int tick = 0; tick < 8; ++tick) {
    doc->OnSessionTimer();
  }
  EXPECT_EQ(doc->GetModelAgeCaption(), "NIBP model age:");
  EXPECT_NE(doc->GetModelAgeText().find(" seconds."), std::string::npos);
  for (int tick = 0; tick < 8; ++tick) {
    doc->OnSessionTimer();
  }
  EXPECT_EQ(doc->GetModelAgeCaption(), "BIS  model age:");
  // NIBP has no monitor here: its curve keeps the age of the estimator's start (second 0).
  RunUntilSecond(700);
  for (int tick = 0; tick < 8; ++tick) {
    doc->OnSessionTimer();
  }
  EXPECT_EQ(doc->GetModelAgeCaption(), "NIBP model age:");
  EXPECT_EQ(doc->GetModelAgeText(), "11 minutes.");
}

TEST_F(ClosedLoopStartupTest, SwitchOnAsksTheWeightsAgainWhenAllAreZero) {
  bayes = true;
  StartSimulation();
  ASSERT_TRUE(RunUntil([this] { return (doc->GetClosedLoopVariableMask() & 0x002) != 0; }, 300));
  user.SetValueReplies(PromptId::kBisWeight, {0.0, 40.0});
  user.SetReply(PromptId::kNoWeight, Reply::kButton1);
  user.SetValueReplies(PromptId::kDifferentialFactor, {2.5});
  user.SetReply(PromptId::kFastOrSlowController, Reply::kButton1);
  user.SetReply(PromptId::kPlasmaOrEffectTarget, Reply::kButton2);
  doc->RequestClosedLoopToggle(true);
  ASSERT_TRUE(RunUntil(
      [this] { return (doc->GetSystemMode() & system_mode::kClosedLoopTogglePending) == 0; },
      doc->GetRelativeTime() + 60, 1));
  EXPECT_EQ(user.PromptsShown(PromptId::kBisWeight), 2);
  EXPECT_EQ(user.PromptsShown(PromptId::kNoWeight), 1);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopWeight(0), 40.0f);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopWeight(closed_loop::kBis), 1.0f);
  EXPECT_FLOAT_EQ(doc->GetDifferentialFactor(), 2.5f);
  EXPECT_EQ(doc->GetControllerType(), 1);
  EXPECT_EQ(doc->GetClosedLoopTargetKind(), 0);
  EXPECT_NE(doc->GetSystemMode() & system_mode::kClosedLoopOn, 0u);
  EXPECT_EQ(system_mode::TargetMode(doc->GetSystemMode()), system_mode::kEffectSiteSteering);
}

// The simulated patient is the population's typical one (VirtualPatient::Default), far from the
// settings' prior.
// BIS entered the band at second `enteredAt` and stayed in it to the end of the trace at `end`.
void ExpectBisHeldAtTarget(const std::vector<std::pair<std::int32_t, double>>& points,
                           std::int32_t enteredAt, std::int32_t end) {
  ASSERT_FALSE(points.empty());
  std::int32_t entered = -1;
  for (const auto& [second, bis] : points) {
    if (std::fabs(bis - kBisTarget) <= 5.0) {
      if (entered < 0) {
        entered = second;
      }
    } else {
      entered = -1;
    }
  }
  ASSERT_GE(entered, 0) << "BIS " << points.back().second << " at " << points.back().first;
  EXPECT_EQ(entered, enteredAt);
  EXPECT_EQ(points.back().first, end);
}

TEST_F(ClosedLoopStartupTest, BayesClosedLoopHoldsBisOfAPatientUnlikeThePrior) {
  bayes = true;
  StartSimulation();
  ASSERT_TRUE(RunUntil([this] { return (doc->GetClosedLoopVariableMask() & 0x002) != 0; }, 300));
  SwitchClosedLoopOn();
  ASSERT_NE(doc->GetSystemMode() & system_mode::kClosedLoopOn, 0u);
  RunUntilSecond(1800);
  ExpectBisHeldAtTarget(TraceFrom(0), 1150, 1800);
}

TEST_F(ClosedLoopStartupTest, DefaultClosedLoopHoldsBisOfAPatientUnlikeThePrior) {
  StartSimulation();
  ASSERT_TRUE(RunUntil([this] { return doc->GetTargetConcentration() >= 5.5f; }, 900));
  ASSERT_EQ(doc->StepInduction(), 0);
  ASSERT_EQ(doc->StepInduction(), 0);
  ASSERT_TRUE(RunUntil([this] { return Phase() == 0; }, doc->GetRelativeTime() + 600));
  ASSERT_NE(doc->GetClosedLoopVariableMask() & 0x002, 0);
  SwitchClosedLoopOn();
  ASSERT_NE(doc->GetSystemMode() & system_mode::kClosedLoopOn, 0u);
  RunUntilSecond(1800);
  ExpectBisHeldAtTarget(TraceFrom(0), 495, 1800);
}

TEST_F(ClosedLoopStartupTest, AVirtualPatientFileThatCannotBeUsedRefusesTheStart) {
  const std::string path = dir.File("patient.txt");
  std::ofstream(path) << "c0=5.2\nweight=fat\n";
  doc->SetVirtualPatientOption(path);
  user.AgreeToEverything();
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kUnusable);
  EXPECT_EQ(doc->GetSystemMode() & system_mode::kStarting, 0u);
  EXPECT_EQ(doc->GetSimulatedPatient(), nullptr);
  const std::vector<std::string> messages = user.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(path), std::string::npos) << messages[0];
  EXPECT_EQ(user.PromptsShown(PromptId::kPressStart), 0);
}

TEST_F(ClosedLoopStartupTest, ClosingDuringTheCountdownEndsTheStart) {
  // Without a monitor no BIS value ever comes: only the close ends the wait.
  doc->SetVirtualPatientOption(std::nullopt);
  user.AgreeToEverything();
  user.SetReply(PromptId::kSkipBpCountdown, Reply::kHold);
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(user.PromptHeld().Wait(kPatienceMs));
  EXPECT_TRUE(doc->StopSession());
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kAborted);
  EXPECT_EQ(doc->GetSystemMode() & system_mode::kInductionPhase, 0u);
  EXPECT_EQ(user.PromptsShown(PromptId::kPressStart), 0);
}

TEST_F(ClosedLoopStartupTest, ClosingEndsTheEstimatorThread) {
  bayes = true;
  StartSimulation();
  RunUntilSecond(60);
  EXPECT_TRUE(doc->AnyThreadRunning());
  EXPECT_TRUE(doc->StopSession());
  EXPECT_FALSE(doc->AnyThreadRunning());
}

}  // namespace
}  // namespace doc_testing
