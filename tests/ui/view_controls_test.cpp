// The session view without a running session: the prompt area answering a worker thread, the
// function keys of each run mode, the target-mode radios.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QTest>
#include <atomic>
#include <thread>

#include "platform/system_mode.h"
#include "ui/splash_window.h"
#include "ui_test_support.h"

namespace {

using ui_testing::PumpUntil;

class ViewControlsTest : public ::testing::Test {
 protected:
  ViewControlsTest() : frame(parts.MakeWindow()), view(frame->View()), doc(frame->Document()) {}

  bool Visible(int id) { return view.Control(id)->isVisibleTo(&view); }
  bool Enabled(int id) { return view.Control(id)->isEnabled(); }
  std::string Text(int id) { return view.TextOf(id).toStdString(); }
  void SetMode(std::uint32_t bits) {
    doc.ClearStateBits(0xFFFFFFFFu);
    doc.SetStateBits(bits);
    view.OnUpdate(view_hint::kFunctionKeys | view_hint::kEnabling);
  }
  void EnterField(CNumericEntry* entry) {
    entry->setFocus();
    if (!entry->IsEditing()) {
      QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
      QApplication::sendEvent(entry, &focusIn);
    }
  }

  ui_testing::SessionWindowParts parts;
  std::unique_ptr<CChildFrame> frame;
  CPeloranView& view;
  CPeloranDoc& doc;
};

TEST_F(ViewControlsTest, ValueEntryAnswersAWorkerThreadsPrompt) {
  std::atomic<int> result{-1};
  std::thread worker([&] {
    result =
        doc.SetUserString(PromptId::kUnnamed, "Give the weight", 14, true, true, 0.1, 95.0, 5.0);
  });
  ASSERT_TRUE(PumpUntil([&] { return Enabled(view_id::kPromptValue); }));
  EXPECT_EQ(Text(view_id::kPromptText), "Give the weight");
  EXPECT_EQ(Text(view_id::kButton1), "Ok");
  EXPECT_FALSE(Visible(view_id::kButton2));
  EXPECT_EQ(Text(view_id::kPromptValue), "  5.00");

  // 0 lies below the range: the prompt stays, with the lower bound shown plus 0.1.
  CNumericEntry* value = view.Entry(view_id::kPromptValue);
  EnterField(value);
  QTest::keyClicks(value, QStringLiteral("0"));
  ASSERT_TRUE(value->IsEditing());
  ASSERT_EQ(value->text().toStdString(), "0");
  view.ControlAs<QPushButton>(view_id::kButton1)->click();
  EXPECT_EQ(parts.messages.size(), 1u);
  EXPECT_EQ(parts.messages.empty() ? "" : parts.messages[0],
            "Please enter a value between   0.2 and  95.0");
  EXPECT_EQ(result.load(), -1);

  QTest::keyClick(value, Qt::Key_Escape);
  EnterField(value);
  QTest::keyClicks(value, QStringLiteral("50"));
  QTest::keyClick(value, Qt::Key_Return);
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_DOUBLE_EQ(doc.GetEnteredValue(), 50.0);
  EXPECT_EQ(doc.GetButton1Code(), prompt_button::kPressed);
  doc.ReleaseUserString();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Enabled(view_id::kPromptValue));
  EXPECT_FALSE(Visible(view_id::kButton1));
}

TEST_F(ViewControlsTest, SecondButtonAnswersAYesNoQuestion) {
  std::atomic<int> result{-1};
  std::thread worker(
      [&] { result = doc.SetUserString(PromptId::kUnnamed, "Go on?", 8, true, true); });
  ASSERT_TRUE(PumpUntil([&] { return Visible(view_id::kButton2); }));
  EXPECT_EQ(Text(view_id::kButton1), "Yes");
  EXPECT_EQ(Text(view_id::kButton2), "No");
  view.ControlAs<QPushButton>(view_id::kButton2)->click();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(doc.GetButton1Code(), prompt_button::kNotPressed);
  EXPECT_EQ(doc.GetButton2Code(), prompt_button::kPressed);
  doc.ReleaseUserString();
}

TEST_F(ViewControlsTest, FunctionKeysByRunMode) {
  namespace sm = system_mode;
  struct Case {
    std::uint32_t mode;
    bool closedLoop, setup, syringe, fast, pause;
  };
  const std::vector<Case> cases = {
      {sm::kRunning | sm::kSimulation | 1, false, false, false, true, false},
      // Real mode offers the syringe change of a pump that answers (the simulated one does).
      {sm::kRunning | sm::kReal | 1, false, false, true, false, true},
      {sm::kRunning | sm::kTrack, false, false, false, true, true},
      {sm::kRunning | sm::kCalculation, false, false, false, true, true},
      {sm::kRunning | sm::kSimulation | sm::kClosedLoopCapable | 1, true, false, false, true,
       false},
      {sm::kRunning | sm::kSimulation | sm::kClosedLoopCapable | sm::kInductionRise | 1, false,
       true, false, true, false},
      // Track never offers closed loop.
      {sm::kRunning | sm::kTrack | sm::kClosedLoopCapable, false, false, false, true, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SetMode(c.mode);
    EXPECT_EQ(Visible(view_id::kClosedLoop), c.closedLoop) << i;
    EXPECT_EQ(Visible(view_id::kClosedLoopSetup), c.setup) << i;
    EXPECT_EQ(Visible(view_id::kSyringe), c.syringe) << i;
    EXPECT_EQ(Visible(view_id::kFast), c.fast) << i;
    EXPECT_EQ(Visible(view_id::kPause), c.pause) << i;
    EXPECT_FALSE(Visible(view_id::kToggleGraph)) << i;
  }
}

TEST_F(ViewControlsTest, ClosedLoopSetupCaptionFollowsTheInductionPhase) {
  namespace sm = system_mode;
  const std::uint32_t base = sm::kRunning | sm::kSimulation | sm::kClosedLoopCapable | 1;
  SetMode(base | sm::kInductionRise);
  EXPECT_EQ(Text(view_id::kClosedLoopSetup), "F3: Keep Conc.");
  EXPECT_TRUE(Enabled(view_id::kClosedLoopSetup));
  SetMode(base | sm::kInductionMaintaining);
  EXPECT_EQ(Text(view_id::kClosedLoopSetup), "F3: Calc. Hill");
  SetMode(base | sm::kInductionCalculating);
  EXPECT_FALSE(Enabled(view_id::kClosedLoopSetup));
  EXPECT_EQ(Text(view_id::kModeText), "Sim., openloop, CL cap.");
}

TEST_F(ViewControlsTest, HiddenOrDisabledKeysDoNothing) {
  SetMode(system_mode::kRunning | system_mode::kSimulation | 1);
  view.OnPause();  // F9 is hidden in Simulation
  EXPECT_FALSE(doc.IsPaused());
  view.OnFast();
  EXPECT_TRUE(doc.IsFast());
  view.OnFast();
  EXPECT_FALSE(doc.IsFast());
  const bool alarm = doc.IsAlarmSoundOn();
  view.OnAlarmSound();
  EXPECT_NE(doc.IsAlarmSoundOn(), alarm);
}

TEST_F(ViewControlsTest, TargetEntriesFollowTheTargetMode) {
  SetMode(system_mode::kRunning | system_mode::kSimulation | 1);
  EXPECT_TRUE(Enabled(view_id::kPlasmaTarget));
  EXPECT_FALSE(Enabled(view_id::kEffectTarget));
  EXPECT_FALSE(Enabled(view_id::kRateMlH));
  EXPECT_TRUE(view.ControlAs<QRadioButton>(view_id::kPlasmaRadio)->isChecked());
  view.OnNextTargetMode();
  view.OnUpdate(view_hint::kAll);
  EXPECT_EQ(system_mode::TargetMode(doc.GetSystemMode()), 2u);
  EXPECT_TRUE(Enabled(view_id::kEffectTarget));
  EXPECT_TRUE(view.ControlAs<QRadioButton>(view_id::kEffectRadio)->isChecked());
  view.OnTargetRadio(3);
  view.OnUpdate(view_hint::kAll);
  EXPECT_TRUE(Enabled(view_id::kRateMlH));
  EXPECT_TRUE(Enabled(view_id::kBolus));
  EXPECT_FALSE(Enabled(view_id::kPlasmaTarget));
  // Closed loop engaged: the open-loop choice is locked.
  SetMode(system_mode::kRunning | system_mode::kSimulation | system_mode::kClosedLoopOn | 1);
  EXPECT_FALSE(Enabled(view_id::kTargetGroup));
}

TEST_F(ViewControlsTest, WelcomeTextFillsTheLargeAreaBeforeConfiguration) {
  view.OnUpdate(view_hint::kAll);
  EXPECT_EQ(view.TextOf(view_id::kMessageArea).toStdString().substr(0, 46),
            "Welcome to the PELORAN anaesthesia controller.");
  EXPECT_EQ(Text(view_id::kElapsedTime), "Days 00  00:00:00");
  EXPECT_EQ(Text(view_id::kModeText), ", idle");
  // Without a drug the unit labels and the drug line keep the form's captions.
  EXPECT_EQ(Text(view_id::kPlasmaUnit), "ug/ml");
  EXPECT_EQ(Text(view_id::kBolusUnit), "mg/kg");
  EXPECT_EQ(Text(view_id::kRateDoseUnit), "ugss/kg/min");
  EXPECT_EQ(Text(view_id::kDrugLine), "Drug, kinetic set setup");
}

}  // namespace

namespace {

TEST(SplashWindowTest, AKeyPressClosesThePictureAndGoesNoFurther) {
  CSplashWindow splash;
  QWidget parent;
  splash.ShowSplash(&parent);
  EXPECT_FALSE(splash.IsShown());  // not enabled
  splash.EnableSplash(true);
  splash.ShowSplash(&parent);
  ASSERT_TRUE(splash.IsShown());
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(splash.eventFilter(&parent, &press));
  EXPECT_FALSE(splash.IsShown());
  EXPECT_FALSE(splash.eventFilter(&parent, &press));
}

}  // namespace
