#include "files/session_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "files/data_file.h"
#include "files/session_data_file.h"
#include "files/session_error_log.h"
#include "platform/event.h"
#include "platform/lockstep.h"
#include "platform/recording_user_interface.h"
#include "platform/user_interface_warnings.h"
#include "platform/virtual_clock.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

// The test's thread takes part in the clock's time, as a session's threads do, so a job that
// waits on a gate holds the writer without holding session time.
class SessionFileWriterTest : public ::testing::Test {
 protected:
  platform::VirtualClock clock;
  platform::LockstepParticipation participation{clock.GetLockstep(), "test"};
  platform::Event gate{true, false};
  TempDir dir;
  platform::RecordingUserInterface ui;
  platform::UserInterfaceWarnings warnings{&ui};
  const std::string base = dir.File("Jones20261230");
};

// On session time a line is written at once by the thread that hands it in while nothing
// waits before it; behind a job that waits or runs it queues, so the order stays.
TEST_F(SessionFileWriterTest, OnSessionTimeALineIsWrittenAtOnceUnlessAJobWaitsBeforeIt) {
  CSessionFileWriter writer(clock, 8);
  std::vector<int> done;
  ASSERT_TRUE(writer.Write([&done] { done.push_back(1); }));
  EXPECT_EQ(done, std::vector<int>({1}));  // before Write returned, with no hand-over

  ASSERT_TRUE(writer.Submit([&] {
    gate.Wait(platform::kInfinite);
    done.push_back(2);
  }));
  clock.SleepMs(0);  // the writer takes the job and waits at the gate
  ASSERT_TRUE(writer.Write([&done] { done.push_back(3); }));
  EXPECT_EQ(done, std::vector<int>({1}));
  EXPECT_EQ(writer.Pending(), 2u);
  gate.Set();
  EXPECT_TRUE(writer.Drain(platform::kInfinite));
  EXPECT_EQ(done, std::vector<int>({1, 2, 3}));
}

// A write that does not return (a stalled disk) holds up nobody who hands in lines: they
// queue up to the bound and are refused beyond it, and the queued ones follow in order once
// the write returns.
TEST_F(SessionFileWriterTest, AStuckWriteHoldsUpNoWriterAndTheQueueKeepsItsOrder) {
  CSessionFileWriter writer(clock, 3);
  std::vector<int> done;
  ASSERT_TRUE(writer.Submit([&] {
    gate.Wait(platform::kInfinite);
    done.push_back(0);
  }));
  clock.SleepMs(0);  // the writer takes the first job and waits at the gate
  for (int job = 1; job <= 3; ++job) {
    EXPECT_TRUE(writer.Submit([&done, job] { done.push_back(job); })) << job;
  }
  EXPECT_FALSE(writer.Submit([&done] { done.push_back(99); }));
  EXPECT_EQ(writer.Pending(), 4u);

  const std::int64_t before = clock.GetLockstep()->NowMs();
  EXPECT_FALSE(writer.Drain(2000));
  EXPECT_EQ(clock.GetLockstep()->NowMs() - before, 2000);
  EXPECT_TRUE(writer.IsStuck());
  EXPECT_TRUE(done.empty());

  gate.Set();
  EXPECT_TRUE(writer.Drain(platform::kInfinite));
  EXPECT_FALSE(writer.IsStuck());
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(writer.Stop(platform::kInfinite));
  EXPECT_FALSE(writer.Submit([] {}));
}

// A data line the full queue refuses is a line lost, counted as one the disk refused.
TEST_F(SessionFileWriterTest, ADataLineTheFullQueueRefusesIsCountedLost) {
  platform::Semaphore lock(1, 1);
  CSessionDataFile file(lock, &warnings);
  ASSERT_EQ(file.Open(base), CSessionDataFile::kOk);
  CSessionFileWriter writer(clock, 2);
  file.SetWriter(&writer, &clock);
  ASSERT_TRUE(writer.Submit([&] { gate.Wait(platform::kInfinite); }));
  clock.SleepMs(0);
  SessionLineValues values;
  for (std::int32_t second = 1; second <= 3; ++second) {
    values.relativeTime = second;
    EXPECT_EQ(file.WriteSessionLine(values, {}, 1),
              second <= 2 ? CSessionDataFile::kOk : CSessionDataFile::kLineDropped)
        << second;
  }
  EXPECT_EQ(file.LinesWritten(), 0);
  EXPECT_EQ(file.LinesLost(), 1);
  gate.Set();
  ASSERT_TRUE(writer.Drain(platform::kInfinite));
  EXPECT_EQ(file.LinesWritten(), 2);
  EXPECT_EQ(file.LinesLost(), 1);
  EXPECT_FALSE(file.IsFailing());
}

// A monitor's file through the writer: its lines wait while the disk hangs, and reach the file
// whole, in order, with their checksum and line ends, once the write returns; a line the full
// queue refuses is reported as refused.
TEST_F(SessionFileWriterTest, AMonitorFileWritesThroughTheWriterInOrder) {
  CSessionFileWriter writer(clock, 3);
  CDataFile data(&warnings);
  data.SetWriter(&writer, &clock);
  ASSERT_EQ(data.Open(base + ".dtx", false, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kOk);
  ASSERT_TRUE(writer.Drain(platform::kInfinite));
  ASSERT_TRUE(writer.Submit([&] { gate.Wait(platform::kInfinite); }));
  clock.SleepMs(0);
  EXPECT_EQ(data.WriteLine(",10,45\n"), CDataFile::kOk);
  EXPECT_EQ(data.WriteLine(",11,46\n"), CDataFile::kOk);
  EXPECT_EQ(data.WriteLine(",12,47\n"), CDataFile::kOk);
  EXPECT_EQ(data.WriteLine(",13,48\n"), CDataFile::kWriteFailed);
  EXPECT_EQ(ReadFileBytes(base + ".dtx"), "PLR checked files version  1.00\t\xC0\r\n");
  gate.Set();
  data.Close();
  // Checksums: 9 plus every byte of the text with its line feed, low 8 bits, bit 7 set.
  EXPECT_EQ(ReadFileBytes(base + ".dtx"),
            "PLR checked files version  1.00\t\xC0\r\n"
            ",10,45\t\xB5\r\n,11,46\t\xB7\r\n,12,47\t\xB9\r\n");
}

// A monitor file's lines that the full queue refuses are counted lost. The lines queued before
// the loss reach the disk afterwards and do not end the trouble; the first line handed in after
// it does.
TEST_F(SessionFileWriterTest, MonitorFileLinesTheFullQueueRefusesAreCountedLost) {
  CSessionFileWriter writer(clock, 1);
  CDataFile data(&warnings);
  data.SetWriter(&writer, &clock);
  ASSERT_EQ(data.Open(base + ".dtx", false, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kOk);
  ASSERT_TRUE(writer.Submit([&] { gate.Wait(platform::kInfinite); }));
  clock.SleepMs(0);
  EXPECT_EQ(data.WriteLine(",10,45\n"), CDataFile::kOk);
  EXPECT_EQ(data.WriteLine(",11,46\n"), CDataFile::kWriteFailed);
  EXPECT_EQ(data.WriteLine(",12,47\n"), CDataFile::kWriteFailed);
  EXPECT_EQ(data.LinesLost(), 2);
  EXPECT_TRUE(data.IsFailing());
  gate.Set();
  ASSERT_TRUE(writer.Drain(platform::kInfinite));
  EXPECT_TRUE(data.IsFailing());
  EXPECT_EQ(data.WriteLine(",13,48\n"), CDataFile::kOk);
  EXPECT_FALSE(data.IsFailing());
  EXPECT_EQ(data.LinesLost(), 2);
  data.Close();
  EXPECT_EQ(ReadFileBytes(base + ".dtx"),
            "PLR checked files version  1.00\t\xC0\r\n,10,45\t\xB5\r\n,13,48\t\xBB\r\n");
}

// An error text the disk refuses is kept and written before the next one once there is room;
// what never found room is handed back at the end.
TEST_F(SessionFileWriterTest, ErrorTextsTheDiskRefusedAreWrittenWhenThereIsRoomAgain) {
  CSessionErrorLog log(&warnings);
  ASSERT_EQ(log.Open(base), CSessionErrorLog::kOk);
  CSessionFileWriter writer(clock);
  log.SetWriter(&writer, &clock);
  log.Post("Interval = 10 at time 10\n");
  ASSERT_TRUE(writer.Drain(platform::kInfinite));
  {
    testing_support::FileSizeLimit full(std::filesystem::file_size(base + ".err") + 8);
    ASSERT_TRUE(full.active());
    log.Post("Volume infused data lost at time 20\n");
    log.Post("Interval = 10 at time 25\n");
    ASSERT_TRUE(writer.Drain(platform::kInfinite));
  }
  log.Post("Interval = 10 at time 30\n");
  ASSERT_TRUE(writer.Drain(platform::kInfinite));
  EXPECT_EQ(ReadFileBytes(base + ".err"),
            "Interval = 10 at time 10\r\nVolume i\r\nVolume infused data lost at time 20\r\n"
            "Interval = 10 at time 25\r\nInterval = 10 at time 30\r\n");
  EXPECT_TRUE(log.TakeKeptLines().empty());

  {
    testing_support::FileSizeLimit full(std::filesystem::file_size(base + ".err"));
    log.Post("Pump stopped at time 40\n");
    ASSERT_TRUE(writer.Drain(platform::kInfinite));
  }
  EXPECT_EQ(log.TakeKeptLines(), std::vector<std::string>{"Pump stopped at time 40\n"});
  EXPECT_EQ(log.LinesLost(), 0);
}

}  // namespace
