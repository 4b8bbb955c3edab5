#include "session/peloran_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/file_size_limit.h"
#include "files/record_layout.h"
#include "platform/version.h"
#include "session/doc_session_fixture.h"
#include "testing/temp_dir.h"

namespace doc_testing {
namespace {

constexpr std::uint32_t kOpenLoopPlasmaRunning = 0xC41;

// The session seconds of the "Pump" lines, in file order.
std::vector<int> PumpLineTimes(const std::vector<std::string>& lines) {
  std::vector<int> times;
  for (const auto& line : lines) {
    if (line.rfind("Pump,", 0) == 0) {
      times.push_back(std::atoi(line.c_str() + 5));
    }
  }
  return times;
}

TEST_F(DocSessionTest, ResetLeavesTheWelcomeTextAndTheDefaults) {
  EXPECT_EQ(doc->GetPromptService().GetMessageText(), CPeloranDoc::kWelcomeText);
  EXPECT_EQ(doc->GetSystemMode(), 0u);
  EXPECT_EQ(doc->GetStoreInterval(), 10);
  EXPECT_EQ(doc->GetTimeIncrement(), 10);
  EXPECT_FLOAT_EQ(doc->GetTrackVersion(), -1.0f);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kBis), 100.0f);
  EXPECT_EQ(doc->GetStatusText(), "OK");
  EXPECT_EQ(doc->GetRelativeTime(), 0);
  EXPECT_EQ(doc->GetPump().GetPumpStatus(), PumpStatus::kOk);
}

TEST_F(DocSessionTest, StateWordOperationsChangeOnlyTheirBits) {
  doc->SetStateBits(system_mode::kConfigured | system_mode::kEffectSiteSteering);
  doc->ReplaceTargetModeBits(system_mode::kManualMode);
  EXPECT_EQ(doc->GetSystemMode(), system_mode::kConfigured | system_mode::kManualMode);
  doc->ReplaceTargetModeBits(system_mode::kPlasmaSteering);
  doc->ClearStateBits(system_mode::kConfigured);
  EXPECT_EQ(doc->GetSystemMode(), system_mode::kPlasmaSteering);
}

TEST_F(DocSessionTest, NoToTheTermsLeavesTheDocumentIdleAndALaterStartAsksAgain) {
  user.SetReply(PromptId::kTermsOfUsage, Reply::kButton2);
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kDeclined);
  EXPECT_EQ(doc->GetSystemMode(), 0u);
  EXPECT_EQ(dialog.runs.load(), 0);
  EXPECT_EQ(user.ViewCodes().back(), CPeloranDoc::kViewRefreshAll);

  user.SetReply(PromptId::kTermsOfUsage, Reply::kButton1);
  user.SetReply(PromptId::kPumpConnectionWarning, Reply::kButton1);
  user.SetReply(PromptId::kPressStart, Reply::kHold);
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(user.PromptHeld().Wait(kPatienceMs));
  EXPECT_EQ(user.PromptsShown(PromptId::kTermsOfUsage), 2);
  EXPECT_EQ(dialog.runs.load(), 1);
}

TEST_F(DocSessionTest, ASecondCommandWhileStartingOrRunningIsIgnored) {
  user.AgreeToEverything();
  user.SetReply(PromptId::kPressStart, Reply::kHold);
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(user.PromptHeld().Wait(kPatienceMs));
  doc->StartSession(system_mode::kSimulation);
  doc->StartSession(system_mode::kReal);
  EXPECT_EQ(user.PromptsShown(PromptId::kTermsOfUsage), 1);
  EXPECT_EQ(dialog.runs.load(), 1);
  EXPECT_NE(doc->GetSystemMode() & system_mode::kStarting, 0u);
  doc->GetPromptService().AnswerButton1();
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
  doc->StartSession(system_mode::kSimulation);
  EXPECT_EQ(user.PromptsShown(PromptId::kTermsOfUsage), 1);
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
}

TEST_F(DocSessionTest, ClosingWhilePressStartIsShownEndsTheStartWithAborted) {
  user.AgreeToEverything();
  user.SetReply(PromptId::kPressStart, Reply::kHold);
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(user.PromptHeld().Wait(kPatienceMs));
  EXPECT_TRUE(doc->StopSession());
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kAborted);
  EXPECT_FALSE(doc->AnyThreadRunning());
  EXPECT_EQ(doc->GetSystemMode() & system_mode::kRunning, 0u);
}

TEST_F(DocSessionTest, ConfigurationThatCannotStartAbandonsAfterItsMessage) {
  dialog.edit = [](settings::SessionConfiguration& c) { c.weightKg = 0.0; };
  user.AgreeToEverything();
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kUnusable);
  EXPECT_EQ(doc->GetSystemMode(), 0u);
  EXPECT_FALSE(user.MessageTexts().empty());
  EXPECT_EQ(doc->GetPump().GetPumpStatus(), PumpStatus::kOk);
}

TEST_F(DocSessionTest, StartedSimulationRunsConfiguredInPlasmaSteering) {
  StartSimulation();
  EXPECT_EQ(doc->GetSystemMode(), kOpenLoopPlasmaRunning);
  EXPECT_FLOAT_EQ(doc->GetTargetConcentration(), 3.0f);
  EXPECT_EQ(doc->GetStoreInterval(), 5);
  EXPECT_EQ(doc->GetOperatorName(), "Tester");
  EXPECT_EQ(doc->GetBaseFileName(), dir.path().string() + "/case");
  EXPECT_EQ(help.shown.load(), 1);
  EXPECT_EQ(store.GetInt("Operator", "ReadHelp", 0), 1);
  const std::vector<int> codes = user.ViewCodes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_NE(std::find(codes.begin(), codes.end(), CPeloranDoc::kViewTargetModeChanged),
            codes.end());
}

struct TargetModeCase {
  std::uint32_t from;
  std::uint32_t to;
  bool keepsTarget;
};

class TargetModeSwitchTest : public DocSessionTest,
                             public ::testing::WithParamInterface<TargetModeCase> {};

TEST_P(TargetModeSwitchTest, KeepsTheTargetOnlyBetweenPlasmaAndEffectSite) {
  const TargetModeCase c = GetParam();
  doc->ReplaceTargetModeBits(c.from);
  doc->SetTargetConcentration(2.5f);
  doc->GetPump().SetManualRate(12.0f);
  doc->GetPump().SetBolusToGo(1.5f);
  doc->SetTargetMode(c.to);
  EXPECT_EQ(system_mode::TargetMode(doc->GetSystemMode()), c.to);
  EXPECT_FLOAT_EQ(doc->GetTargetConcentration(), c.keepsTarget ? 2.5f : 0.0f);
  EXPECT_FLOAT_EQ(doc->GetPump().GetManualRate(), c.keepsTarget ? 12.0f : 0.0f);
  EXPECT_FLOAT_EQ(doc->GetPump().GetBolusToGo(), c.keepsTarget ? 1.5f : 0.0f);
  EXPECT_EQ(user.UpdateHints().back(), CPeloranDoc::kHintTargetMode);
}

INSTANTIATE_TEST_SUITE_P(Rules, TargetModeSwitchTest,
                         ::testing::Values(TargetModeCase{1, 2, true}, TargetModeCase{2, 1, true},
                                           TargetModeCase{1, 1, true}, TargetModeCase{3, 3, true},
                                           TargetModeCase{1, 3, false}, TargetModeCase{3, 2, false},
                                           TargetModeCase{0, 1, false}));

TEST_F(DocSessionTest, DataLinesFollowTheStoreScheduleAndPassTheChecksum) {
  StartSimulation();
  RunUntilSecond(35);
  doc->StopSession();
  const std::vector<std::string> lines = ReadDataLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(kVersionText) + std::string(CSessionDataFile::kColumnNames));
  EXPECT_EQ(lines[1], CSessionDataFile::kUnitsLine);
  EXPECT_EQ(PumpLineTimes(lines), (std::vector<int>{0, 6, 10, 16, 20, 26, 30, 36, 40}));

  // Every line on disk: text, TAB, checksum byte, CR LF.
  const std::string bytes = testing_support::ReadFileBytes(DataFilePath());
  std::size_t start = 0;
  std::size_t checked = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    ASSERT_GE(end - start, 2u);
    const std::string text = bytes.substr(start, end - start - 2);
    EXPECT_EQ(bytes[end - 2], '\t');
    EXPECT_EQ(static_cast<unsigned char>(bytes[end - 1]), CDataFile::Checksum(text + "\n")) << text;
    ++checked;
    start = end + 2;
  }
  // The reader's header line plus every line it gave back.
  EXPECT_EQ(checked, lines.size() + 1);
}

TEST_F(DocSessionTest, StartupPollStoresLinesAtSecondZeroBeforeStartIsPressed) {
  user.AgreeToEverything();
  user.SetReply(PromptId::kPressStart, Reply::kHold);
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(user.PromptHeld().Wait(kPatienceMs));
  // The user reads the prompt for two store intervals and a second.
  clock.SleepMs(11000);
  EXPECT_EQ(doc->GetRelativeTime(), 0);
  AlignToWholeSecond(clock);
  ASSERT_TRUE(doc->GetPromptService().AnswerButton1());
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  RunUntilSecond(10);
  doc->StopSession();
  const std::vector<int> times = PumpLineTimes(ReadDataLines());
  const auto zeros = std::find_if(times.begin(), times.end(), [](int t) { return t != 0; });
  EXPECT_EQ(zeros - times.begin(), 2);
}

TEST_F(DocSessionTest, OpenLoopPlasmaSteeringLineLayout) {
  StartSimulation();
  RunUntilSecond(10);
  doc->StopSession();
  const std::vector<std::string> lines = ReadDataLines();
  const auto pump = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Pump,10,", 0) == 0;
  });
  ASSERT_NE(pump, lines.end());
  const std::vector<std::string> columns = Columns(*pump);
  ASSERT_EQ(columns.size(), 47u);
  EXPECT_EQ(columns[record_layout::kPlasmaTargetColumn], " 3.00");
  EXPECT_EQ(columns[record_layout::kEffectTargetColumn], "");
  EXPECT_EQ(columns[record_layout::IndexOf("BPTarget")], "100.00");
  EXPECT_EQ(columns[record_layout::IndexOf("BISTarget")], "50.00");
  EXPECT_EQ(columns[record_layout::IndexOf("unused")], "-1.00");
  EXPECT_EQ(columns[record_layout::kSystemModeColumn], "C41");
  // No monitor is configured: the default A-1000 with its port closed has no valid SEF, BIS
  // or EMG, MEF 0 and SQI 100; the closed anaesthesia and analgesia-index monitors give 0.
  EXPECT_EQ(columns[record_layout::IndexOf("SEF")], "-1.00");
  EXPECT_EQ(columns[record_layout::IndexOf("MEF")], " 0.00");
  EXPECT_EQ(columns[record_layout::IndexOf("BIS")], "-1.00");
  EXPECT_EQ(columns[record_layout::IndexOf("SQI")], "100.00");
  EXPECT_EQ(columns[record_layout::IndexOf("EMG")], "-1.00");
  for (std::size_t column = 12; column <= 19; ++column) {
    EXPECT_EQ(columns[column], " 0.00") << column;
  }
  // The model follows the pump: after the first steps the plasma concentration is near target.
  EXPECT_NEAR(std::atof(columns[record_layout::IndexOf("PlasmaConcentration")].c_str()), 3.0, 0.5);
  EXPECT_GT(std::atof(columns[record_layout::IndexOf("VolumeInfused")].c_str()), 0.0);
}

TEST_F(DocSessionTest, UserEventWritesOneMessageLineWithItsTextInColumn46) {
  StartSimulation();
  doc->WriteUserEvent("Coagulation ");
  doc->StopSession();
  const std::vector<std::string> lines = ReadDataLines();
  std::vector<std::string> messages;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(messages),
               [](const std::string& line) { return line.rfind("Msg,", 0) == 0; });
  ASSERT_EQ(messages.size(), 1u);
  const std::vector<std::string> columns = Columns(messages[0]);
  ASSERT_EQ(columns.size(), 47u);
  EXPECT_EQ(columns[record_layout::kMessageColumn], "Coagulation ");
  EXPECT_EQ(columns[record_layout::kSystemModeColumn], "C41");
  const std::string bytes = testing_support::ReadFileBytes(DataFilePath());
  EXPECT_NE(bytes.find("Coagulation \t"), std::string::npos);
}

TEST(FastStepTest, LandsOnTheNextInfusionTimeOrMovesAFullIncrement) {
  EXPECT_EQ(CPeloranDoc::FastStep(100, 103, 10), 3);
  EXPECT_EQ(CPeloranDoc::FastStep(100, 110, 10), 10);
  EXPECT_EQ(CPeloranDoc::FastStep(100, 99, 10), 10);
  EXPECT_EQ(CPeloranDoc::FastStep(100, 125, 10), 10);
  EXPECT_EQ(CPeloranDoc::FastStep(100, 100, 10), 0);
}

TEST_F(DocSessionTest, FastModeStoresExactlyAtEachInfusionTime) {
  doc->SetFast(true);
  StartSimulation();
  RunUntilSecond(75);
  doc->StopSession();
  EXPECT_EQ(PumpLineTimes(ReadDataLines()), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
}

TEST_F(DocSessionTest, PauseAndSyringeChangeWriteTheirMessages) {
  StartSimulation();
  RunUntilSecond(10);
  doc->TogglePause();
  EXPECT_TRUE(doc->IsPaused());
  EXPECT_EQ(doc->GetPump().GetPumpStatus(), PumpStatus::kPaused);
  doc->TogglePause();
  EXPECT_FALSE(doc->IsPaused());
  doc->StopSession();
  std::vector<std::string> texts;
  for (const auto& line : ReadDataLines()) {
    if (line.rfind("Msg,", 0) == 0) {
      texts.push_back(Columns(line)[record_layout::kMessageColumn]);
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Pump paused", "Change syringe started",
                                             "Pump restarted", "Syringe changed"}));
  const std::vector<int> codes = user.ViewCodes();
  const auto paused = std::find(codes.begin(), codes.end(), CPeloranDoc::kViewPauseStarted);
  ASSERT_NE(paused, codes.end());
  EXPECT_NE(std::find(paused, codes.end(), CPeloranDoc::kViewPauseEnded), codes.end());
}

TEST_F(DocSessionTest, StopDuringTheLoopEndsEveryThread) {
  StartSimulation();
  RunUntilSecond(5);
  doc->StartSyringeChange();
  EXPECT_TRUE(doc->StopSession());
  EXPECT_FALSE(doc->AnyThreadRunning());
  EXPECT_EQ(doc->GetLoopResult(), 0);
  EXPECT_FALSE(doc->IsRunning());
}

TEST_F(DocSessionTest, ClosedLoopToggleWithoutClosedLoopCapabilityChangesNothing) {
  StartSimulation();
  doc->RequestClosedLoopToggle(true);
  doc->StopSession();
  EXPECT_EQ(doc->GetSystemMode(), kOpenLoopPlasmaRunning);
}

TEST_F(DocSessionTest, ClosedLoopConfigurationMakesTheSessionClosedLoopCapable) {
  dialog.edit = [](settings::SessionConfiguration& c) {
    c.mode = settings::configured_mode::kClosedLoop;
    c.bayes = true;
    c.bisSampleTimeConstantSeconds = 20.0;
  };
  // The induction waits for a BIS value (from a simulated patient) and lets the BP go.
  doc->SetVirtualPatientOption("default");
  user.SetReply(PromptId::kSkipBpCountdown, Reply::kButton1);
  StartSimulation();
  EXPECT_EQ(doc->GetSystemMode(), 0xC45u);
  EXPECT_TRUE(doc->IsBayesOn());
  EXPECT_FLOAT_EQ(doc->GetBisSampleTimeConstant(), 20.0f);
  const ClosedLoopTables& tables = doc->GetClosedLoopTables();
  for (int row = 1; row <= 10; ++row) {
    EXPECT_FLOAT_EQ(tables.startingValues[static_cast<std::size_t>(row)][HillParameters::kKe0],
                    static_cast<float>(doc->GetModel().ke0_per_s))
        << "row " << row;
  }
}

TEST_F(DocSessionTest, DeviceStatusRotatesEveryFourSecondsOverTheDefaultTexts) {
  StartSimulation();
  std::vector<std::string> shown;
  for (int tick = 0; tick < 16 * 5; ++tick) {
    doc->OnSessionTimer();
    if (tick % 16 == 0) {
      shown.push_back(doc->GetStatusText());
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{" Pump OK", "AS/3 OK", " Ax000 OK", "Anemon OK",
                                             " Pump OK"}));
  const std::vector<unsigned> hints = user.UpdateHints();
  EXPECT_EQ(std::count(hints.begin(), hints.end(), CPeloranDoc::kHintGraphs), 4);
  EXPECT_EQ(std::count(hints.begin(), hints.end(), CPeloranDoc::kHintDeviceStatus), 5);
  EXPECT_EQ(std::count(hints.begin(), hints.end(), CPeloranDoc::kHintValues), 80);
}

TEST_F(DocSessionTest, RealSessionRotatesOverTheDevicesThatReportAProblem) {
  user.AgreeToEverything();
  doc->StartSession(system_mode::kReal);
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  ASSERT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
  EXPECT_EQ(system_mode::RunMode(doc->GetSystemMode()), system_mode::kReal);
  std::vector<std::string> shown;
  for (int tick = 0; tick < 16 * 4; ++tick) {
    doc->OnSessionTimer();
    if (tick % 16 == 0) {
      shown.push_back(doc->GetStatusText());
    }
  }
  // The simulated pump is fine; the three monitors have no port.
  EXPECT_EQ(doc->GetDeviceCodes(),
            (std::array<std::int16_t, 4>{0, SerialError::kInvalidPort, SerialError::kInvalidPort,
                                         SerialError::kInvalidPort}));
  const std::string invalidPort =
      CSerialPort::StatusText(SerialError::kInvalidPort).substr(0, CPeloranDoc::kStatusTextLength);
  EXPECT_EQ(shown, std::vector<std::string>(4, invalidPort));
}

TEST_F(DocSessionTest, ShiftingTheSessionClockMovesRelativeTime) {
  StartSimulation();
  doc->SetFast(false);
  const std::int32_t before = doc->GetRelativeTime();
  doc->ShiftSessionClock(100);
  EXPECT_EQ(doc->GetRelativeTime(), before + 100);
  doc->ShiftSessionClock(-100);
  EXPECT_EQ(doc->GetRelativeTime(), before);
}

// A full disk during the session: the user hears how many data lines were lost, the session
// goes on, and writing resumes once there is room again.
// A session thread that computes without ever waiting freezes virtual time: the clock's watch
// names it in the error file (real time: it watches the machine, not the session).
TEST_F(DocSessionTest, AThreadThatNeverWaitsIsNamedInTheErrorFile) {
  doc->SetStallThresholdMs(50);
  const std::string errorFile = dir.File("case.err");
  std::atomic<bool> spun{false};
  user.OnViewCode([&](int code) {
    if (code != CPeloranDoc::kViewInfusionStep || doc->GetRelativeTime() != 10 || spun.load()) {
      return;
    }
    spun.store(true);
    // The loop forgets to sleep until the report is on disk.
    while (testing_support::ReadFileBytes(errorFile).find("control loop") == std::string::npos) {
      std::this_thread::yield();
    }
  });
  StartSimulation();
  RunUntilSecond(20);
  doc->StopSession();
  // How many real seconds it ran depends on the machine; which thread and which second do not.
  const std::string text = testing_support::ReadFileBytes(errorFile);
  EXPECT_NE(text.find("Session time stands still: the thread \"control loop\" has run for "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" s without waiting. Time 10\r\n"), std::string::npos) << text;
}

TEST_F(DocSessionTest, FullDiskIsReportedAndTheSessionGoesOn) {
  StartSimulation();
  RunUntilSecond(20);
  const std::string path = DataFilePath();
  const std::uintmax_t size = std::filesystem::file_size(path);
  {
    testing_support::FileSizeLimit full(size);
    ASSERT_TRUE(full.active());
    RunUntilSecond(40);
    EXPECT_NE(doc->GetPromptService().GetPromptText().find(
                  "Session data file cannot be written (disk full?): "),
              std::string::npos)
        << doc->GetPromptService().GetPromptText();
  }
  RunUntilSecond(60);
  doc->StopSession();
  EXPECT_NE(doc->GetPromptService().GetPromptText().find("Session data file written again after"),
            std::string::npos)
      << doc->GetPromptService().GetPromptText();
  // Lines after the recovery are on disk again and pass their checksum.
  const std::vector<int> times = PumpLineTimes(ReadDataLines());
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.back(), 60);
}

}  // namespace
}  // namespace doc_testing
