// A session that is held up — its control thread stopped for a while, its disk stalled — and
// a session whose files cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doc_session_fixture.h"
#include "platform/event.h"
#include "platform/memory_settings_store.h"

namespace doc_testing {
namespace {

std::vector<int> PumpLineTimes(const std::vector<std::string>& lines) {
  std::vector<int> times;
  for (const auto& line : lines) {
    if (line.rfind("Pump,", 0) == 0) {
      times.push_back(std::atoi(line.c_str() + 5));
    }
  }
  return times;
}

// The control thread stops for 30 s of session time in the middle of the step of second 10.
class HeldUpSessionTest : public DocSessionTest {
 protected:
  // The session runs to second 60 and closes; its error file.
  std::string RunWithTheStepOfSecond10HeldUp() {
    bool stalled = false;
    user.OnViewCode([&](int code) {
      if (code == CPeloranDoc::kViewInfusionStep && doc->GetRelativeTime() == 10 && !stalled) {
        stalled = true;
        clock.SleepMs(30000);
      }
    });
    StartSimulation();
    RunUntilSecond(60);
    doc->StopSession();
    return testing_support::ReadFileBytes(dir.File("case.err"));
  }
};

TEST_F(HeldUpSessionTest, AControlStepThatComesLateIsReportedWithTheSecondsLost) {
  const std::string log = RunWithTheStepOfSecond10HeldUp();
  EXPECT_NE(log.find("Infusion step late by 29 s: the session was held up. 29 s of control lost. "
                     "Time 40\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(doc->GetLateControlSteps(), 1);
  EXPECT_EQ(doc->GetLongestLateSeconds(), 29);
}

// The step watch runs beside a Simulation in virtual time too: the step held up at second 10
// is told as overdue at second 12, once, while it is still under way.
TEST_F(HeldUpSessionTest, AStepHeldUpInAVirtualSimulationIsToldOverdueWhileItLasts) {
  const std::string log = RunWithTheStepOfSecond10HeldUp();
  const std::string overdue = "Infusion step overdue by 2 s: the session is held up. Time 12\r\n";
  const std::size_t at = log.find(overdue);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(overdue, at + 1), std::string::npos) << log;
  EXPECT_LT(at, log.find("Infusion step late by 29 s")) << log;
}

// Fast mode moves the clock on by whole steps on purpose: no step of it is late.
TEST_F(DocSessionTest, FastModeMakesNoStepLate) {
  StartSimulation();
  doc->SetFast(true);
  RunUntilSecond(300);
  doc->StopSession();
  EXPECT_EQ(doc->GetLateControlSteps(), 0);
  EXPECT_EQ(testing_support::ReadFileBytes(dir.File("case.err")).find("late"), std::string::npos);
}

// A write that does not return (a stalled disk) from second 10 on: the control steps go on at
// every second, the lines wait in the writer's queue, and once the write returns every line
// reaches the file in order. A close while it still hangs returns and says so.
TEST_F(DocSessionTest, AStalledDiskHoldsUpNoControlStepAndLosesNoLine) {
  platform::Event disk{true, false};
  StartSimulation();
  RunUntilSecond(10);
  ASSERT_TRUE(doc->GetFileWriter().Submit([&] { disk.Wait(platform::kInfinite); }));
  RunUntilSecond(20);
  const std::int64_t before = doc->GetDataLinesWritten();
  RunUntilSecond(40);
  EXPECT_EQ(doc->GetRelativeTime(), 40);
  EXPECT_EQ(doc->GetDataLinesWritten(), before);
  doc->StopSession();
  EXPECT_TRUE(doc->IsFileWriteStuck());
  EXPECT_EQ(doc->GetLateControlSteps(), 0);

  disk.Set();
  ASSERT_TRUE(doc->GetFileWriter().Drain(platform::kInfinite));
  EXPECT_FALSE(doc->IsFileWriteStuck());
  EXPECT_EQ(doc->GetDataLinesLost(), 0);
  const std::vector<int> times = PumpLineTimes(ReadDataLines());
  const std::vector<int> expected = {0, 6, 10, 16, 20, 26, 30, 36, 40};
  ASSERT_GE(times.size(), expected.size());
  EXPECT_EQ(std::vector<int>(times.begin(), times.begin() + 9), expected);
}

// The output folder deleted during the session: the lines that follow are counted lost and the
// user hears of it once.
TEST_F(DocSessionTest, LinesAfterTheFolderWasDeletedAreCountedLost) {
  StartSimulation();
  RunUntilSecond(20);
  ASSERT_TRUE(doc->GetFileWriter().Drain(platform::kInfinite));
  const std::int64_t written = doc->GetDataLinesWritten();
  std::filesystem::remove_all(dir.path());
  RunUntilSecond(40);
  EXPECT_NE(doc->GetPromptService().GetPromptText().find(
                "Session data file cannot be written (disk full?): "),
            std::string::npos)
      << doc->GetPromptService().GetPromptText();
  doc->StopSession();
  EXPECT_EQ(doc->GetDataLinesWritten(), written);
  EXPECT_EQ(doc->GetDataLinesLost(), 4);
  std::filesystem::create_directories(dir.path());
}

// A recording without its report could never be replayed: such a session does not start.
TEST_F(DocSessionTest, ASessionWhosePkReportCannotBeWrittenDoesNotStart) {
  std::filesystem::create_directory(dir.File("case.pk"));
  user.AgreeToEverything();
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kFilesUnwritable);
  const std::vector<std::string> texts = user.MessageTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "The session file " + dir.File("case") +
                              ".pk cannot be written. The session does "
                              "not start.");
  EXPECT_EQ(system_mode::RunMode(doc->GetSystemMode()), 0u);
}

// A second session on the same names while the first runs is refused, and the first one's
// files stay its own.
TEST_F(DocSessionTest, ASecondSessionOnTheSameNamesDoesNotStart) {
  StartSimulation();
  RunUntilSecond(10);
  ScriptedUser user2;
  platform::MemorySettingsStore store2;
  auto second = std::make_unique<CPeloranDoc>(clock, user2, store2, nullptr, dialog, help);
  user2.Attach(second.get());
  user2.AgreeToEverything();
  second->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(second->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(second->GetSessionStartResult(), CPeloranDoc::kFilesUnwritable);
  const std::vector<std::string> texts = user2.MessageTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "The session file " + dir.File("case") +
                              ".plr cannot be written. The session does not start.");
  second->StopSession();
  user2.Attach(nullptr);
  second.reset();

  RunUntilSecond(20);
  doc->StopSession();
  const std::vector<int> times = PumpLineTimes(ReadDataLines());
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.back(), 20);
}

}  // namespace
}  // namespace doc_testing
