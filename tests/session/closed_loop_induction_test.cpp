// The closed-loop start-up on its own, with a small fake of its session: the baseline countdown,
// the default method's phases up to the fitted curves, an induction that gives no curve, the
// Bayes method and a close during a text.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "closedloop/hill_samples.h"
#include "pk/closed_loop_variables.h"
#include "platform/clock.h"
#include "platform/result_codes.h"
#include "platform/system_mode.h"
#include "platform/view_codes.h"
#include "session/closed_loop_startup.h"
#include "session/prompt_service.h"

namespace {

// Session time stands at `now`; each sleep of the countdown runs `onSleep` (a sample arrives).
class FakeClock final : public platform::Clock {
 public:
  std::int64_t WallSeconds() const override { return 0; }
  platform::LocalDateTime LocalNow() const override { return {}; }
  std::uint32_t TickCountMs() const override { return 0; }
  void SleepMs(std::uint32_t) override {
    ++sleeps;
    if (onSleep) {
      onSleep();
    }
  }
  std::uint32_t MsToNextWallSecond() const override { return 1000; }

  int sleeps = 0;
  std::function<void()> onSleep;
};

struct Shown {
  PromptId id;
  std::string text;
  int type;
  bool keptChannel;  // waited for the channel and kept it
  double proposed;   // the value a value entry proposes
};

class FakeStartupHost final : public ClosedLoopStartupHost {
 public:
  platform::Clock& GetClock() override { return clock; }
  bool IsRunning() const override { return true; }
  std::int32_t GetRelativeTime() const override { return now; }
  std::uint32_t GetSystemMode() const override { return mode; }
  void ClearStateBits(std::uint32_t bits) override { mode &= ~bits; }
  void ReplaceInductionPhase(std::uint32_t phase) override {
    mode = (mode & ~system_mode::kInductionPhase) | phase;
  }
  std::uint32_t GetRequestedMode() const override { return requestedMode; }
  bool IsBayesOn() const override { return bayes; }
  std::uint16_t SetUserString(PromptId id, std::string_view text, int type, bool waitForChannel,
                              bool, double, double, double value) override {
    shown.push_back({id, std::string(text), type, waitForChannel, value});
    if (type == prompt_type::kValueEntry && !entries.empty()) {
      entered = entries.front();
      entries.pop_front();
    }
    if (type == prompt_type::kPromptYesNo && !yesNo.empty()) {
      button1 = yesNo.front() ? prompt_button::kPressed : prompt_button::kNotPressed;
      yesNo.pop_front();
    }
    return id == stopAt ? prompt_result::kStopped : prompt_result::kShown;
  }
  void ReleaseUserString() override { ++releases; }
  int GetButton1Code() const override { return button1; }
  int GetButton2Code() const override { return prompt_button::kNotPressed; }
  double GetEnteredValue() const override { return entered; }
  platform::UserInterface* GetUserInterface() override { return nullptr; }
  void PostViewCode(int code) override { codes.push_back(code); }
  void WritePkReportLine(std::string_view text) override { report += text; }
  std::int32_t GetClosedLoopVariableMask() const override { return tables.variableMask; }
  HillParameters GetActiveHillRow(int row) const override {
    return tables.active[static_cast<std::size_t>(row)];
  }
  void ActivateHillTable(HillTableSource source) override {
    tables.active =
        source == HillTableSource::kEstimated ? tables.estimated : tables.startingValues;
  }
  CHillParameterHistory& GetBisParameterHistory() override { return bisHistory; }
  CHillParameterHistory& GetNibpParameterHistory() override { return nibpHistory; }
  void StartEstimatorThread(std::function<int()> procedure) override {
    estimatorResults.push_back(procedure());
  }
  int RunBayesEstimation() override {
    ++bayesRuns;
    return 0;
  }
  int EstimateHillCurves() override {
    tables.variableMask = fittedMask;
    return 0;
  }

  FakeClock clock;
  std::int32_t now = 0;
  std::uint32_t mode = system_mode::kClosedLoopCapable | system_mode::kPlasmaSteering;
  std::uint32_t requestedMode = system_mode::kSimulation;
  bool bayes = false;
  PromptId stopAt = PromptId::kUnnamed;
  int button1 = prompt_button::kNotPressed;
  // What the user enters in the value entries and answers to the Yes/No questions, in turn.
  std::deque<double> entries;
  std::deque<bool> yesNo;
  double entered = 0.0;
  int releases = 0;
  std::vector<Shown> shown;
  std::vector<int> codes;
  std::string report;
  ClosedLoopTables tables;
  std::int32_t fittedMask = 0;
  CHillParameterHistory bisHistory;
  CHillParameterHistory nibpHistory;
  std::vector<int> estimatorResults;
  int bayesRuns = 0;
};

using hill_testing::Curve;

class ClosedLoopInductionTest : public ::testing::Test {
 protected:
  std::uint32_t Phase() const { return host.mode & system_mode::kInductionPhase; }

  FakeStartupHost host;
  CClosedLoopStartup startup{host};
};

// Ten EEG samples and two of the monitor: the text follows each change of the counts, keeps
// the channel (with Skip) while blood pressure is outstanding and is a plain status after.
TEST_F(ClosedLoopInductionTest, TheBaselineWaitCountsTheSamplesDown) {
  host.clock.onSleep = [this] {
    startup.CountDownBis();
    if (host.clock.sleeps % 3 == 0) {
      startup.CountDownBp();
    }
  };
  ASSERT_EQ(startup.AdvanceInduction(), 0);
  EXPECT_EQ(Phase(), system_mode::kInductionRise);
  ASSERT_EQ(host.shown.size(), 10u);
  EXPECT_EQ(host.shown[0].text, "Waiting for 10 BIS values and 2 BP values. Press SKIP to skip BP");
  EXPECT_EQ(host.shown[0].type, prompt_type::kPromptSkip);
  EXPECT_TRUE(host.shown[0].keptChannel);
  EXPECT_EQ(host.shown[3].text, "Waiting for 7 BIS values and 1 BP values. Press SKIP to skip BP");
  EXPECT_EQ(host.shown[6].text, "Waiting for 4 BIS values and 0 BP values.");
  EXPECT_EQ(host.shown[6].type, prompt_type::kInformationLine);
  EXPECT_FALSE(host.shown[6].keptChannel);
  EXPECT_EQ(host.shown[9].text, "Waiting for 1 BIS values and 0 BP values.");
  EXPECT_EQ(host.releases, 6);  // each kept channel is released before the next text
  EXPECT_EQ(startup.GetBisCountdown(), 0);
}

// Skip gives the blood pressure up: ten EEG samples end the wait.
TEST_F(ClosedLoopInductionTest, SkipEndsTheWaitForBloodPressure) {
  host.clock.onSleep = [this] { startup.CountDownBis(); };
  host.button1 = prompt_button::kPressed;
  ASSERT_EQ(startup.AdvanceInduction(), 0);
  EXPECT_EQ(host.clock.sleeps, 10);
  EXPECT_EQ(startup.GetBpCountdown(), 0);
  EXPECT_EQ(Phase(), system_mode::kInductionRise);
}

// A Calculation session has its samples in the recording. The view's two steps, then the fit
// on the estimator thread: the fitted curves become active and enter the histories, the report
// names the usable variables and each usable target gets the range its curve offers.
TEST_F(ClosedLoopInductionTest, TheDefaultMethodEndsWithTheFittedCurvesActive) {
  host.requestedMode = system_mode::kCalculation;
  host.now = 300;
  host.tables.estimated[closed_loop::kBis] = Curve(3.0f, 2.0f, 60.0f, 0.005f, 95.0f);
  host.tables.estimated[closed_loop::kNibp] = Curve(4.0f, 1.5f, 30.0f, 0.004f, 90.0f);
  host.fittedMask =
      closed_loop::MaskBit(closed_loop::kBis) | closed_loop::MaskBit(closed_loop::kNibp);
  ASSERT_EQ(startup.AdvanceInduction(), 0);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(Phase(), system_mode::kInductionRise);
  EXPECT_EQ(startup.StepInduction(), 0);
  EXPECT_EQ(Phase(), system_mode::kInductionMaintaining);
  EXPECT_EQ(host.shown.back().text,
            "Maintaining set concentration. THIS IS NO CLOSED-LOOP! WATCH YOUR PATIENT!.");
  EXPECT_EQ(startup.StepInduction(), 0);
  EXPECT_EQ(host.estimatorResults, std::vector<int>{0});
  EXPECT_EQ(Phase(), 0u);
  EXPECT_NE(host.mode & system_mode::kClosedLoopCapable, 0u);
  ASSERT_GE(host.shown.size(), 3u);
  EXPECT_EQ(host.shown[host.shown.size() - 2].text,
            "Please wait until closed-loop parameters are calculated before starting intubation");
  EXPECT_EQ(host.shown.back().text,
            "Using default method. Parameters calculated. Closed-loop enabled. ");
  EXPECT_FLOAT_EQ(host.GetActiveHillRow(closed_loop::kBis)[HillParameters::kC0], 3.0f);
  EXPECT_EQ(host.report, "\n300,CLVarsPossible, 3\n300,CL possible for ...,NIBP,BIS \n");
  ASSERT_EQ(host.bisHistory.Count(), 1u);
  EXPECT_EQ(host.bisHistory.Newest()->time, 0);
  EXPECT_EQ(host.nibpHistory.Count(), 1u);
  const auto bisRange = startup.GetTargetEntryRange(closed_loop::kBis);
  EXPECT_FLOAT_EQ(bisRange.first, 95.0f - 0.95f * 60.0f);
  EXPECT_FLOAT_EQ(bisRange.second, 95.0f);
  EXPECT_EQ(startup.GetTargetEntryRange(closed_loop::kSef),
            (std::pair<float, float>(0.0f, 100.0f)));
  EXPECT_EQ(host.codes, std::vector<int>{view_code::kRefreshAll});
  EXPECT_EQ(startup.ShowInductionMessage(), prompt_result::kShown);
  EXPECT_EQ(host.shown.back().text, "Parameters calculated. Closed-loop enabled. ");
}

TEST_F(ClosedLoopInductionTest, AnInductionWithoutAUsableCurveEndsClosedLoop) {
  host.requestedMode = system_mode::kCalculation;
  host.mode |= system_mode::kInductionMaintaining;
  EXPECT_EQ(startup.StepInduction(), 0);
  EXPECT_EQ(host.mode & system_mode::kClosedLoopCapable, 0u);
  EXPECT_EQ(host.shown.back().text,
            "Induction data insufficient to calculate Hillcurves. No closed-loop possible... ");
  EXPECT_EQ(host.bisHistory.Count(), 0u);
  EXPECT_EQ(startup.StepInduction(), 0);  // no longer a closed-loop session: nothing
  EXPECT_EQ(host.estimatorResults.size(), 1u);
}

// One sample of each, then the priors become active and the estimator runs for the session.
TEST_F(ClosedLoopInductionTest, TheBayesMethodStartsTheEstimatorOnThePriors) {
  host.bayes = true;
  host.now = 42;
  host.tables.startingValues[closed_loop::kBis] = Curve(2.5f, 2.0f, 50.0f, 0.006f, 97.0f);
  host.clock.onSleep = [this] {
    startup.CountDownBis();
    startup.CountDownBp();
  };
  ASSERT_EQ(startup.AdvanceInduction(), 0);
  EXPECT_EQ(host.shown.front().text,
            "Waiting for 1 BIS values and 1 BP values. Press SKIP to skip BP");
  EXPECT_EQ(host.bayesRuns, 1);
  EXPECT_FLOAT_EQ(host.GetActiveHillRow(closed_loop::kBis)[HillParameters::kE0], 97.0f);
  EXPECT_EQ(host.shown.back().text,
            "Using Bayes method. Parameters calculated. Closed-loop enabled. ");
  EXPECT_EQ(host.report, "Using Bayes method. Parameters calculated continuously. \n42\n");
  EXPECT_EQ(Phase(), 0u);
  EXPECT_EQ(startup.ShowInductionMessage(), prompt_result::kShown);
  EXPECT_EQ(host.shown.back().text, "Using Bayes to calculate Hillcurves... ");
}

// A close while a text is shown ends the step with kAborted and leaves the phase as it was.
TEST_F(ClosedLoopInductionTest, AStoppedTextLeavesThePhase) {
  host.mode |= system_mode::kInductionRise;
  host.stopAt = PromptId::kInductionMaintaining;
  EXPECT_EQ(startup.StepInduction(), kAborted);
  EXPECT_EQ(Phase(), system_mode::kInductionRise);
  EXPECT_EQ(startup.ShowInductionMessage(), prompt_result::kShown);
  EXPECT_EQ(host.shown.back().text,
            "Conc. rise 0.5ug/ml/50s to reach BIS target. THIS IS NO CLOSED-LOOP! WATCH YOUR "
            "PATIENT!.");
}

// Engaging closed loop on NIBP and BIS: all weights 0 is refused and asked again; the weights
// are kept divided by their total, which stands in entry 0; the next switch-on proposes what
// was entered last.
TEST_F(ClosedLoopInductionTest, TheSwitchOnQuestionsKeepTheWeightsByTheirTotal) {
  host.tables.variableMask =
      closed_loop::MaskBit(closed_loop::kNibp) | closed_loop::MaskBit(closed_loop::kBis);
  host.entries = {0.0, 0.0, 30.0, 10.0, 5.0};
  host.yesNo = {true, false};
  ASSERT_EQ(startup.ClosedLoopSwitchOnPrompts(), 0);
  std::vector<PromptId> ids;
  for (const Shown& prompt : host.shown) {
    ids.push_back(prompt.id);
  }
  const std::vector<PromptId> expectedIds = {PromptId::kNibpWeight,
                                             PromptId::kBisWeight,
                                             PromptId::kNoWeight,
                                             PromptId::kNibpWeight,
                                             PromptId::kBisWeight,
                                             PromptId::kDifferentialFactor,
                                             PromptId::kFastOrSlowController,
                                             PromptId::kPlasmaOrEffectTarget};
  EXPECT_EQ(ids, expectedIds);
  EXPECT_EQ(host.shown[2].text, "Error. At least one weight has to differ 0.");
  EXPECT_FLOAT_EQ(startup.GetClosedLoopWeight(0), 40.0f);
  EXPECT_FLOAT_EQ(startup.GetClosedLoopWeight(closed_loop::kNibp), 0.75f);
  EXPECT_FLOAT_EQ(startup.GetClosedLoopWeight(closed_loop::kBis), 0.25f);
  EXPECT_FLOAT_EQ(startup.GetDifferentialFactor(), 5.0f);
  EXPECT_EQ(startup.GetControllerType(), 1);
  EXPECT_EQ(startup.GetClosedLoopTargetKind(), 0);

  host.shown.clear();
  host.entries = {20.0, 20.0, 0.0};
  host.yesNo = {false, true};
  ASSERT_EQ(startup.ClosedLoopSwitchOnPrompts(), 0);
  ASSERT_EQ(host.shown.size(), 5u);
  EXPECT_DOUBLE_EQ(host.shown[0].proposed, 30.0);
  EXPECT_DOUBLE_EQ(host.shown[1].proposed, 10.0);
  EXPECT_DOUBLE_EQ(host.shown[2].proposed, 5.0);
  EXPECT_FLOAT_EQ(startup.GetClosedLoopWeight(closed_loop::kBis), 0.5f);
  EXPECT_EQ(startup.GetControllerType(), 0);
  EXPECT_EQ(startup.GetClosedLoopTargetKind(), 1);

  host.tables.variableMask = 0;
  EXPECT_EQ(startup.ClosedLoopSwitchOnPrompts(), 0xFFFF);
}

}  // namespace
