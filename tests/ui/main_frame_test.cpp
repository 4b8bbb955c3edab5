// The main window: new session windows, a recording opened as a Track session, the window
// placement record, the about box.
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/about_box.h"
#include "platform/lockstep.h"
#include "platform/system_mode.h"
#include "session/doc_session_fixture.h"
#include "ui_test_support.h"

namespace {

using ui_testing::PumpUntil;

// Records a short Simulation session in `folder` ("case.plr" and its PK report) with the
// session document alone, on a clock of its own.
void RecordSimulation(const std::string& folder, std::int32_t seconds) {
  platform::VirtualClock clock{ui_testing::kStartWallSeconds};
  platform::LockstepParticipation participation(&clock, "recorder");
  doc_testing::ScriptedUser user;
  platform::MemorySettingsStore store;
  doc_testing::PresetConfiguration dialog(folder);
  doc_testing::CountingHelp help;
  CPeloranDoc doc(clock, user, store, nullptr, dialog, help);
  user.Attach(&doc);
  user.AlignStartOn(&clock);
  user.AgreeToEverything();
  doc.StartSession(system_mode::kSimulation);
  ASSERT_TRUE(doc.JoinSessionStart(doc_testing::kPatienceMs));
  user.SignalAtSecond(seconds);
  ASSERT_TRUE(user.SecondReached().Wait(doc_testing::kPatienceMs));
  doc.StopSession();
  user.Attach(nullptr);
}

class MainFrameTest : public ::testing::Test {
 protected:
  MainFrameTest() : frame(parts.services, nullptr) { frame.show(); }

  ui_testing::SessionWindowParts parts;
  CMainFrame frame;
};

TEST_F(MainFrameTest, TwoNewCommandsGiveTwoMaximisedSessionsNumberedOneAndTwo) {
  frame.Action(QStringLiteral("new"))->trigger();
  frame.Action(QStringLiteral("new"))->trigger();
  const std::vector<CChildFrame*> sessions = frame.Sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0]->Title().toStdString(), "Pelrn1");
  EXPECT_EQ(sessions[1]->Title().toStdString(), "Pelrn2");
  EXPECT_NE(&sessions[0]->Document(), &sessions[1]->Document());
  EXPECT_EQ(frame.windowTitle().toStdString(), "peloran - [Pelrn2]");
  // Whichever session is active fills the main window.
  for (CChildFrame* session : sessions) {
    frame.Area().setActiveSubWindow(session);
    QCoreApplication::processEvents();
    EXPECT_TRUE(session->isMaximized()) << session->Title().toStdString();
  }
}

TEST_F(MainFrameTest, ClosingStoresTheWindowPlacement) {
  frame.showNormal();
  frame.setGeometry(40, 50, 900, 600);
  frame.close();
  const std::string normal = parts.store.GetText("Window Settings", "WindowPos", "");
  EXPECT_EQ(normal.substr(0, 2), "0,");
  EXPECT_EQ(std::count(normal.begin(), normal.end(), ','), 9);

  CMainFrame maximised(parts.services, nullptr);
  maximised.showMaximized();
  maximised.close();
  const std::string record = parts.store.GetText("Window Settings", "WindowPos", "");
  EXPECT_EQ(record.substr(0, 4), "2,3,");
}

TEST_F(MainFrameTest, ModeAndEventCommandsFollowTheActiveSession) {
  EXPECT_TRUE(frame.Action(QStringLiteral("simulation"))->isEnabled());
  EXPECT_FALSE(frame.Action(QStringLiteral("calculation"))->isEnabled());
  CChildFrame* session = frame.NewSession();
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame.Action(QStringLiteral("intubation"))->isEnabled());
  EXPECT_TRUE(frame.Action(QStringLiteral("real"))->isEnabled());
  // A running session's refresh of its keys brings the commands along at once.
  session->Document().SetStateBits(system_mode::kSimulation | system_mode::kRunning);
  session->View().OnUpdate(view_hint::kFunctionKeys);
  EXPECT_TRUE(frame.Action(QStringLiteral("intubation"))->isEnabled());
  EXPECT_FALSE(frame.Action(QStringLiteral("real"))->isEnabled());
  session->Document().ClearStateBits(0xFFFFFFFFu);
}

TEST_F(MainFrameTest, ARecordingOpensAsAPausedTrackSession) {
  RecordSimulation(parts.dir.path().string(), 40);
  CChildFrame* session = frame.OpenRecording(QString::fromStdString(parts.dir.File("case.plr")));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->Title().toStdString(), "case.plr");
  CPeloranDoc& doc = session->Document();
  ASSERT_TRUE(doc.JoinSessionStart(doc_testing::kPatienceMs));
  EXPECT_EQ(doc.GetSessionStartResult(), CPeloranDoc::kStarted);
  EXPECT_EQ(system_mode::RunMode(doc.GetSystemMode()), system_mode::kTrack);
  EXPECT_TRUE(doc.IsPaused());
  ASSERT_TRUE(PumpUntil(
      [&] { return session->View().TextOf(view_id::kModeText).toStdString() == "Track, pause"; }));
  EXPECT_TRUE(session->View().Control(view_id::kPause)->isVisibleTo(&session->View()));
  // The replay keeps the welcome text as its message, asking nothing: the graphs cover it and
  // the prompt line stays free of it.
  EXPECT_EQ(doc.GetPromptService().GetMessageText().rfind("Welcome to the PELORAN", 0), 0u);
  EXPECT_EQ(session->View().TextOf(view_id::kPromptText).toStdString().find("Welcome"),
            std::string::npos);
  EXPECT_EQ(frame.Sessions().size(), 1u);
  EXPECT_EQ(frame.OpenRecording(QString::fromStdString(parts.dir.File("missing.plr"))), nullptr);
}

TEST(AboutBoxTest, MemoryAndDiskLines) {
  EXPECT_EQ(CAboutBox::MemoryLine(8ull * 1024 * 1024 * 1024 + 1023),
            "Available memory: 8388608 KB");
  // More than 4 GB free is shown whole.
  EXPECT_EQ(CAboutBox::DiskLine(5'000'000'000ull, '/'),
            "Free space on drive: 4882812 KB Free on /:");
  EXPECT_EQ(CAboutBox::DiskLine(std::nullopt, '/'), "Unavailable");
  EXPECT_GT(CAboutBox::PhysicalMemoryBytes(), 0u);
  EXPECT_TRUE(CAboutBox::FreeDiskBytes(".").has_value());
  EXPECT_FALSE(CAboutBox::FreeDiskBytes("/no/such/folder/here").has_value());
}

TEST(AboutBoxTest, RightDoubleClickOnTheCreditsShowsTheExtendedLines) {
  CAboutBox box;
  box.show();
  const QString credits = box.Credits()->text();
  EXPECT_TRUE(credits.contains(QStringLiteral("This version FEATURES: ")));
  box.OnRightDoubleClick(box.Memory()->geometry().center());
  EXPECT_EQ(box.Credits()->text(), credits);
  box.OnRightDoubleClick(box.Credits()->geometry().center());
  EXPECT_EQ(box.Credits()->text().toStdString(),
            "Extended version information...\nHarvard pump control enabled. \n");
}

}  // namespace
