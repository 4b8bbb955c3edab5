#include "files/session_error_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file_size_limit.h"
#include "platform/recording_user_interface.h"
#include "platform/user_interface_warnings.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

class SessionErrorLogTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::RecordingUserInterface ui;
  platform::UserInterfaceWarnings warnings{&ui};
  const std::string base = dir.File("Smith20261218");
};

TEST_F(SessionErrorLogTest, PlainLinesWithCrLfReplaceAnOlderFile) {
  WriteFileBytes(base + ".err", "an older log\n");
  CSessionErrorLog log(&warnings);
  ASSERT_EQ(log.Open(base), CSessionErrorLog::kOk);

  EXPECT_EQ(log.Write("Interval = 12 at time 125\n"), CSessionErrorLog::kOk);
  EXPECT_EQ(log.Write("Volume infused data lost at time 130\n"), CSessionErrorLog::kOk);
  log.Close();

  EXPECT_EQ(ReadFileBytes(base + ".err"),
            "Interval = 12 at time 125\r\nVolume infused data lost at time 130\r\n");
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SessionErrorLogTest, WritingToAClosedLogDoesNothing) {
  CSessionErrorLog log(&warnings);
  EXPECT_EQ(log.Write("before the session\n"), CSessionErrorLog::kNoFile);

  ASSERT_EQ(log.Open(base), CSessionErrorLog::kOk);
  log.Write("during\n");
  log.Close();
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.Write("after the session\n"), CSessionErrorLog::kNoFile);

  EXPECT_EQ(ReadFileBytes(base + ".err"), "during\r\n");
}

TEST_F(SessionErrorLogTest, MissingFolderIsReportedOnceAndWritesDoNothing) {
  const std::string missing = dir.File("no such folder") + "/Smith";
  CSessionErrorLog log(&warnings);

  EXPECT_EQ(log.Open(missing), CSessionErrorLog::kCannotOpen);
  EXPECT_EQ(log.Write("lost\n"), CSessionErrorLog::kNoFile);
  const std::vector<std::string> texts = ui.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], missing + ".err file does not exist or cannot be opened for writing.");
}

TEST_F(SessionErrorLogTest, ConcurrentWritersLeaveWholeLines) {
  constexpr int kWriters = 4;
  constexpr int kLinesEach = 250;
  CSessionErrorLog log(&warnings);
  ASSERT_EQ(log.Open(base), CSessionErrorLog::kOk);

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&log, w] {
      for (int i = 0; i < kLinesEach; ++i) {
        log.Write("Time: " + std::to_string(i) + ", writer " + std::to_string(w) + "\n");
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  log.Close();

  const std::string bytes = ReadFileBytes(base + ".err");
  std::vector<int> nextLine(kWriters, 0);
  std::size_t start = 0;
  int lines = 0;
  for (std::size_t end = bytes.find("\r\n"); end != std::string::npos;
       end = bytes.find("\r\n", start)) {
    const std::string line = bytes.substr(start, end - start);
    const int w = line.back() - '0';
    ASSERT_GE(w, 0);
    ASSERT_LT(w, kWriters);
    const int i = nextLine[static_cast<std::size_t>(w)]++;
    ASSERT_EQ(line, "Time: " + std::to_string(i) + ", writer " + std::to_string(w));
    ++lines;
    start = end + 2;
  }
  EXPECT_EQ(start, bytes.size());
  EXPECT_EQ(lines, kWriters * kLinesEach);
}

TEST_F(SessionErrorLogTest, TextAfterARefusedWriteStartsOnALineOfItsOwn) {
  CSessionErrorLog log(&warnings);
  ASSERT_EQ(log.Open(base), CSessionErrorLog::kOk);
  log.Write("Interval = 10 at time 10\n");
  {
    testing_support::FileSizeLimit limit(std::filesystem::file_size(base + ".err") + 8);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(log.Write("Volume infused data lost at time 20\n"), CSessionErrorLog::kWriteFailed);
  }
  EXPECT_EQ(log.Write("Interval = 10 at time 30\n"), CSessionErrorLog::kOk);
  log.Close();

  EXPECT_EQ(ReadFileBytes(base + ".err"),
            "Interval = 10 at time 10\r\nVolume i\r\nInterval = 10 at time 30\r\n");
}

}  // namespace
