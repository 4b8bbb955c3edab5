// A Simulation session driven the way the anaesthetist drives it: the Options menu command,
// the terms answered with the view's button, the configuration dialog, Start, and then the
// values in the view at exact session seconds on the lockstep clock.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/lockstep.h"
#include "platform/system_mode.h"
#include "session/doc_session_fixture.h"
#include "ui/configuration_window.h"
#include "ui/view_texts.h"
#include "ui_test_support.h"

namespace {

using ui_testing::PumpUntil;

std::string Fixed(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%6.2f", static_cast<double>(value));
  return text;
}

class ViewSessionTest : public ::testing::Test {
 protected:
  ViewSessionTest() : frame(parts.MakeWindow()), view(frame->View()), doc(frame->Document()) {}

  QPushButton* Button(int id) { return view.ControlAs<QPushButton>(id); }
  std::string Text(int id) { return view.TextOf(id).toStdString(); }
  bool PromptShows(std::string_view piece) {
    return Text(view_id::kPromptText).find(piece) != std::string::npos ||
           Text(view_id::kMessageArea).find(piece) != std::string::npos;
  }
  // The user-interface thread's turn on the session clock: events, the 250 ms timer, sleep.
  void RunUntilCompletedSecond(std::int32_t second) {
    for (int turn = 0; turn < 4 * (second + 60) && doc.GetCompletedSecond() < second; ++turn) {
      QCoreApplication::processEvents();
      view.OnTimer();
      parts.clock.SleepMs(CPeloranView::kTimerMs);
    }
    QCoreApplication::processEvents();
    view.OnTimer();
  }

  ui_testing::SessionWindowParts parts;
  // The test's thread joins the session's time once the configuration is done (the dialog
  // holds the start thread outside the clock until then).
  std::optional<platform::LockstepParticipation> participation;
  std::unique_ptr<CChildFrame> frame;
  CPeloranView& view;
  CPeloranDoc& doc;
};

TEST_F(ViewSessionTest, SimulationFromTheMenuShowsItsValuesAtExactSeconds) {
  std::string proposedFile;
  frame->Configuration().SetWindowDriver([&](CConfigurationWindow& window) {
    window.ControlAs<QLineEdit>(1011)->setText(QStringLiteral("Test Patient"));
    window.ControlAs<QLineEdit>(1011)->editingFinished();
    window.ControlAs<QCheckBox>(1228)->click();
    EXPECT_TRUE(window.Control(1014)->isEnabled());
    window.ControlAs<QLineEdit>(1014)->setText(QStringLiteral("Dr Test"));
    proposedFile = window.ControlAs<QLineEdit>(1015)->text().toStdString();
    const bool started = window.TryStart();
    EXPECT_TRUE(started);
    return started;
  });

  view.OnModeCommand(system_mode::kSimulation);
  ASSERT_TRUE(PumpUntil([&] { return PromptShows(doc_testing::kTermsPiece); }));
  EXPECT_EQ(Text(view_id::kButton1), "I agree");
  EXPECT_EQ(Text(view_id::kButton2), "No");
  EXPECT_TRUE(Button(view_id::kButton2)->isVisibleTo(&view));
  Button(view_id::kButton1)->click();

  ASSERT_TRUE(PumpUntil([&] { return PromptShows(doc_testing::kPumpWarningPiece); }));
  Button(view_id::kButton1)->click();
  ASSERT_TRUE(PumpUntil([&] { return PromptShows(doc_testing::kStartPiece); }))
      << Text(view_id::kPromptText) << " / " << testing::PrintToString(parts.messages) << " mode "
      << std::hex << doc.GetSystemMode() << std::dec << " start "
      << doc.GetSessionStartResult().value_or(999) << " message "
      << doc.GetPromptService().GetMessageText().substr(0, 80);
  EXPECT_EQ(proposedFile, "TestPatient20231114");
  EXPECT_EQ(Text(view_id::kButton1), "Start");
  EXPECT_FALSE(Button(view_id::kButton2)->isVisibleTo(&view));
  // The accepted configuration was stored.
  EXPECT_EQ(parts.store.GetText("Operator", "Name", ""), "Dr Test");

  participation.emplace(&parts.clock, "test");
  doc_testing::AlignToWholeSecond(parts.clock);
  Button(view_id::kButton1)->click();

  for (const std::int32_t second : {20, 60}) {
    RunUntilCompletedSecond(second);
    ASSERT_EQ(doc.GetRelativeTime(), second);
    EXPECT_EQ(Text(view_id::kElapsedTime), view_text::ElapsedTime(second));
    EXPECT_EQ(Text(view_id::kPlasma), view_text::Value(doc.GetPlasmaConcentration()));
    EXPECT_EQ(Text(view_id::kEffectSite), view_text::Value(doc.GetEffectConcentration()));
    EXPECT_EQ(Text(view_id::kPlasmaTarget), "  3.00");
    EXPECT_EQ(Text(view_id::kEffectTarget), "  0.00");
    EXPECT_EQ(Text(view_id::kRateMlH), Fixed(doc.GetPump().GetInfusionRate()));
    EXPECT_EQ(Text(view_id::kVolume), view_text::Value(doc.GetPump().GetTotalVolume()));
  }
  EXPECT_GT(doc.GetPlasmaConcentration(), 1.0f);
  EXPECT_GT(doc.GetEffectConcentration(), 0.0f);
  EXPECT_GT(doc.GetPump().GetInfusionRate(), 0.0f);
  EXPECT_EQ(Text(view_id::kModeText), "Sim., openloop");
  EXPECT_EQ(Text(view_id::kDrugLine),
            std::string(doc.GetModel().drugName) + " " + doc.GetModel().setLabel);
  EXPECT_EQ(Text(view_id::kPlasmaUnit), std::string(doc.GetModel().concentrationUnit) + "/ml");
  EXPECT_TRUE(view.EventCommandsEnabled());
  EXPECT_FALSE(view.ModeCommandsEnabled());
  EXPECT_TRUE(std::filesystem::exists(parts.dir.File(proposedFile + ".plr")));
  // The window is named after the session's data file now.
  EXPECT_EQ(frame->windowTitle().toStdString(), proposedFile + ".plr");
  // The target field takes up to the drug's maximum concentration; an accepted value becomes
  // the session's target at once.
  EXPECT_FLOAT_EQ(view.Entry(view_id::kPlasmaTarget)->Maximum(), doc.GetMaxConcentration());
  view.OnEntryAccepted(view_id::kPlasmaTarget, 2.0f);
  EXPECT_FLOAT_EQ(doc.GetTargetConcentration(), 2.0f);
  EXPECT_TRUE(parts.messages.empty()) << testing::PrintToString(parts.messages);

  // A click on the EEG monitor's lamp shows its state in the status line, and its lamp is the
  // bright one: in Simulation no monitor is driven, so it is OK.
  QTest::mouseClick(view.Control(view_id::kPumpLamp + 2), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(doc.GetStatusIndex(), 2);
  EXPECT_EQ(doc.GetStatusText(), "Aspect OK");
  EXPECT_EQ(view.Control(view_id::kPumpLamp + 2)->palette().color(QPalette::Window),
            QColor(0, 254, 0));
  EXPECT_EQ(view.Control(view_id::kPumpLamp)->palette().color(QPalette::Window), QColor(0, 127, 0));

  // An event command writes the confirmed text as a message line.
  std::string preset;
  view.SetUserMessageAsker([&](const std::string& text) {
    preset = text;
    return std::optional<std::string>(text + "at one minute\n");
  });
  view.OnUserEvent(CPeloranView::UserEvent::kIntubation);
  EXPECT_EQ(preset, "Intubation ");
  ASSERT_TRUE(frame->StopSession());
  const std::string recorded =
      testing_support::ReadFileBytes(parts.dir.File(proposedFile + ".plr"));
  EXPECT_NE(recorded.find("Intubation at one minute"), std::string::npos);
}

TEST_F(ViewSessionTest, NoToTheTermsLeavesTheViewIdle) {
  view.OnModeCommand(system_mode::kSimulation);
  ASSERT_TRUE(PumpUntil([&] { return PromptShows(doc_testing::kTermsPiece); }));
  Button(view_id::kButton2)->click();
  ASSERT_TRUE(doc.JoinSessionStart(doc_testing::kPatienceMs));
  EXPECT_EQ(doc.GetSessionStartResult(), CPeloranDoc::kDeclined);
  QCoreApplication::processEvents();
  EXPECT_EQ(doc.GetSystemMode(), 0u);
  EXPECT_TRUE(view.ModeCommandsEnabled());
  EXPECT_EQ(Text(view_id::kModeText), ", idle");
}

}  // namespace
