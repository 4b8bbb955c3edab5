// A patient outside the population of the chosen parameter set: the window asks, with the set,
// the covariate and its range, and only a deliberate Yes starts the session, recorded in the PK
// report and in the data file's first message line.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/session_host.h"
#include "platform/system_mode.h"
#include "session/doc_session_fixture.h"
#include "ui/configuration_window.h"
#include "ui/qt_user_interface.h"
#include "ui_test_support.h"

namespace {

using ui_testing::PumpUntil;

constexpr std::string_view kRefusal =
    "Propofol, set \"Schnider kinetics\": the age of 90 years is outside the studied range of "
    "26 to 81 years";
constexpr std::string_view kPassedLine = "Outside the studied population, passed by the user: ";

class ViewPopulationTest : public ::testing::Test {
 protected:
  ViewPopulationTest() {
    // Propofol with the Schnider set, fitted on adults of 26 to 81 years, for a patient of 90.
    parts.store.SetInt("Drugs", "ID", 7);
    parts.store.SetInt("Drugs", "KineticSet", 11);
    parts.store.SetInt("Patient", "DefaultAge", 90);
    frame = parts.MakeWindow();
    frame->Configuration().SetWindowDriver([](CConfigurationWindow& window) {
      window.ControlAs<QLineEdit>(1011)->setText(QStringLiteral("Old Patient"));
      window.ControlAs<QLineEdit>(1011)->editingFinished();
      return window.TryStart();
    });
  }

  // Starts a Simulation session from the view and accepts the terms; the population question,
  // asked once the configuration stands, gets `answer`. What the question said comes back.
  std::string StartAnswering(platform::MessageAnswer answer) {
    std::string question;
    frame->UserInterface().SetMessageRunner(
        [&](const std::string& text, platform::MessageIcon icon, platform::MessageButtons buttons) {
          EXPECT_EQ(icon, platform::MessageIcon::kQuestion);
          EXPECT_EQ(buttons, platform::MessageButtons::kYesNo);
          question = text;
          return answer;
        });
    frame->View().OnModeCommand(system_mode::kSimulation);
    Press(doc_testing::kTermsPiece);
    EXPECT_TRUE(PumpUntil([&] {
      return !question.empty() || frame->Document().GetSessionStartResult().has_value();
    }));
    return question;
  }
  void Press(std::string_view piece) {
    ASSERT_TRUE(PumpUntil([&] { return Shows(piece); })) << piece;
    frame->View().ControlAs<QPushButton>(view_id::kButton1)->click();
  }
  bool Shows(std::string_view piece) {
    const CPeloranView& view = frame->View();
    return view.TextOf(view_id::kPromptText).toStdString().find(piece) != std::string::npos ||
           view.TextOf(view_id::kMessageArea).toStdString().find(piece) != std::string::npos;
  }

  ui_testing::SessionWindowParts parts;
  std::unique_ptr<CChildFrame> frame;
};

TEST_F(ViewPopulationTest, NoKeepsTheSessionFromStarting) {
  const std::string question = StartAnswering(platform::MessageAnswer::kNo);
  EXPECT_NE(question.find(kRefusal), std::string::npos) << question;
  EXPECT_NE(question.find("Go on with this patient all the same?"), std::string::npos);
  CPeloranDoc& doc = frame->Document();
  ASSERT_TRUE(doc.JoinSessionStart(doc_testing::kPatienceMs));
  EXPECT_EQ(doc.GetSessionStartResult(), CPeloranDoc::kOutsidePopulation);
  EXPECT_EQ(system_mode::RunMode(doc.GetSystemMode()), 0u);
  EXPECT_TRUE(frame->View().ModeCommandsEnabled());
}

TEST_F(ViewPopulationTest, YesStartsTheSessionAndRecordsTheChoice) {
  const std::string question = StartAnswering(platform::MessageAnswer::kYes);
  EXPECT_NE(question.find(kRefusal), std::string::npos) << question;
  Press(doc_testing::kPumpWarningPiece);
  ASSERT_TRUE(PumpUntil([&] { return Shows(doc_testing::kStartPiece); }));
  ASSERT_TRUE(frame->StopSession());

  const std::string base = parts.dir.File("OldPatient20231114");
  const std::string report = testing_support::ReadFileBytes(base + ".pk");
  EXPECT_NE(report.find(std::string(kPassedLine) + std::string(kRefusal)), std::string::npos)
      << report;
  const std::string data = testing_support::ReadFileBytes(base + ".plr");
  const std::size_t firstMessage = data.find("Msg,");
  ASSERT_NE(firstMessage, std::string::npos) << data;
  const std::string line = data.substr(firstMessage, data.find('\n', firstMessage) - firstMessage);
  EXPECT_NE(line.find(std::string(kPassedLine) + std::string(kRefusal)), std::string::npos) << line;
}

TEST(OutsidePopulationQuestionTest, TheBoxAnswersNoUnlessYesIsChosen) {
  const std::unique_ptr<QMessageBox> box = CQtUserInterface::MakeMessageBox(
      nullptr, CSessionHost::OutsidePopulationQuestion(std::string(kRefusal)),
      platform::MessageIcon::kQuestion, platform::MessageButtons::kYesNo, true);
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
  EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::No));
  EXPECT_TRUE(box->text().contains(QString::fromUtf8(kRefusal.data(), kRefusal.size())));
  EXPECT_FALSE(box->text().contains(QLatin1Char('\r')));
  // The program's other Yes/No questions keep their usual default.
  const std::unique_ptr<QMessageBox> usual =
      CQtUserInterface::MakeMessageBox(nullptr, "Overwrite?", platform::MessageIcon::kQuestion,
                                       platform::MessageButtons::kYesNo, false);
  EXPECT_NE(usual->defaultButton(), usual->button(QMessageBox::No));
}

}  // namespace
