#include "files/data_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "files/file_size_limit.h"
#include "platform/recording_user_interface.h"
#include "platform/user_interface_warnings.h"
#include "session/overwrite_question.h"
#include "testing/temp_dir.h"

namespace {

using platform::MessageAnswer;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string kHeaderOnDisk = [] {
  std::string line(CDataFile::kHeaderText);
  line.push_back('\t');
  line.push_back(
      static_cast<char>(CDataFile::Checksum(std::string(CDataFile::kHeaderText) + "\n")));
  return line + "\r\n";
}();

class DataFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::RecordingUserInterface ui;
  platform::UserInterfaceWarnings warnings{&ui};
};

TEST_F(DataFileTest, ChecksumOfTheWorkedExample) {
  EXPECT_EQ(CDataFile::Checksum("abc\n"), 0xB9);
}

TEST_F(DataFileTest, ChecksummedLineOnDiskIsTextTabChecksumCrLf) {
  const std::string name = dir.File("a.plr");
  {
    CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, true);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.WriteLine("abc\n"), CDataFile::kOk);
  }
  EXPECT_EQ(ReadFileBytes(name), kHeaderOnDisk + "abc\t\xB9\r\n");
}

TEST_F(DataFileTest, RawModeKeepsSingleLineFeeds) {
  const std::string name = dir.File("raw.txt");
  {
    CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), true, false);
    file.WriteLine("one\ntwo\n");
  }
  EXPECT_EQ(ReadFileBytes(name), "one\ntwo\n");
  {
    CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, false);
    file.WriteLine("one\ntwo\n");
  }
  EXPECT_EQ(ReadFileBytes(name), "one\r\ntwo\r\n");
}

// A line break inside a checksummed text (a device's or a user's text) would split the record on
// disk, and both halves would fail their checksum: the record is kept whole, the break a blank.
TEST_F(DataFileTest, LineBreakInsideAChecksummedTextKeepsTheRecordWhole) {
  for (const bool raw : {false, true}) {
    const std::string name = dir.File(raw ? "raw.plr" : "text.plr");
    {
      CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), raw, true);
      ASSERT_EQ(file.WriteLine("first\nsecond\n"), CDataFile::kOk);
      ASSERT_EQ(file.WriteLine("third\n"), CDataFile::kOk);
    }
    CDataFile file(&warnings, name, true, files::OverwritePolicy::Overwrite(), raw, true);
    std::string line;
    ASSERT_EQ(file.ReadLine(line), CDataFile::kOk) << raw;
    EXPECT_EQ(line, "first second\n") << raw;
    ASSERT_EQ(file.ReadLine(line), CDataFile::kOk) << raw;
    EXPECT_EQ(line, "third\n") << raw;
    EXPECT_EQ(file.ReadLine(line), CDataFile::kEndOfFile) << raw;
  }
}

TEST_F(DataFileTest, ResultCodes) {
  CDataFile none(&warnings);
  EXPECT_EQ(none.WriteLine("x\n"), CDataFile::kNoFile);
  char buffer[16];
  EXPECT_EQ(none.ReadLine(buffer, sizeof buffer), CDataFile::kNoFile);

  const std::string name = dir.File("b.plr");
  CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, true);
  EXPECT_EQ(file.WriteLine("no line break"), CDataFile::kNoLineBreak);
  file.Close();
  EXPECT_EQ(ReadFileBytes(name), kHeaderOnDisk);

  CDataFile reader(&warnings, name, true, files::OverwritePolicy::Overwrite(), false, true);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.ReadLine(buffer, sizeof buffer), CDataFile::kEndOfFile);
  std::string line = "stale";
  EXPECT_EQ(reader.ReadLine(line), CDataFile::kEndOfFile);
  EXPECT_EQ(line, "");
}

TEST_F(DataFileTest, PlainTextWithoutLineBreakIsWrittenUnchanged) {
  const std::string name = dir.File("plain.txt");
  {
    CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, false);
    EXPECT_EQ(file.WriteLine("no line break"), CDataFile::kOk);
  }
  EXPECT_EQ(ReadFileBytes(name), "no line break");
}

TEST_F(DataFileTest, FileWithoutHeaderIsRefusedAsChecksummed) {
  const std::string name = dir.File("foreign.plr");
  WriteFileBytes(name, "Version 3.28\r\n1,2,3\r\n");
  CDataFile file(&warnings, name, true, files::OverwritePolicy::Overwrite(), false, true);
  EXPECT_EQ(file.Open(name, true, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kNotChecksummed);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_FALSE(ui.MessageTexts().empty());
  EXPECT_EQ(ui.MessageTexts().back(), name + " is no valid file or has wrong version number.");
}

TEST_F(DataFileTest, MissingFileAndDirectoryCannotBeOpened) {
  CDataFile file(&warnings);
  const std::string missing = dir.File("missing/x.plr");
  EXPECT_EQ(file.Open(missing, true, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kCannotOpen);
  EXPECT_EQ(file.Open(missing, false, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kCannotOpen);
  EXPECT_EQ(file.Open(dir.path().string(), true, files::OverwritePolicy::Overwrite(), false, false),
            CDataFile::kCannotOpen);
  const auto texts = ui.MessageTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], missing + " file does not exist or cannot be opened for writing.");
}

TEST_F(DataFileTest, DamagedLineIsSkippedSilently) {
  const std::string name = dir.File("c.plr");
  {
    CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine("first\n");
    file.WriteLine("second\n");
    file.WriteLine("third\n");
  }
  std::string bytes = ReadFileBytes(name);
  bytes[bytes.find("second")] = 'S';
  WriteFileBytes(name, bytes);

  CDataFile reader(&warnings, name, true, files::OverwritePolicy::Overwrite(), false, true);
  std::string line;
  ASSERT_EQ(reader.ReadLine(line), CDataFile::kOk);
  EXPECT_EQ(line, "first\n");
  ASSERT_EQ(reader.ReadLine(line), CDataFile::kOk);
  EXPECT_EQ(line, "third\n");
  EXPECT_EQ(reader.ReadLine(line), CDataFile::kEndOfFile);
  EXPECT_TRUE(ui.MessageTexts().empty());
}

TEST_F(DataFileTest, LineFeedOnlyFileReadsBackAndCutLastLineIsSkipped) {
  const std::string name = dir.File("lf.plr");
  std::string header(CDataFile::kHeaderText);
  std::string bytes = header + '\t' + static_cast<char>(CDataFile::Checksum(header + "\n")) + '\n';
  bytes += std::string("abc\t\xB9\n") + "cut in the midd";
  WriteFileBytes(name, bytes);
  CDataFile reader(&warnings, name, true, files::OverwritePolicy::Overwrite(), false, true);
  ASSERT_TRUE(reader.IsOpen());
  char buffer[64];
  ASSERT_EQ(reader.ReadLine(buffer, sizeof buffer), CDataFile::kOk);
  EXPECT_STREQ(buffer, "abc\n");
  EXPECT_EQ(reader.ReadLine(buffer, sizeof buffer), CDataFile::kEndOfFile);
}

TEST_F(DataFileTest, LongAndBinaryLines) {
  const std::string name = dir.File("long.plr");
  const std::string longText(3'000'000, 'x');
  const std::string withNul = std::string("a\0b", 3) + "\n";
  {
    CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(longText + "\n");
    file.WriteLine(withNul);
    file.WriteLine("short\n");
  }
  CDataFile reader(&warnings, name, true, files::OverwritePolicy::Overwrite(), false, true);
  std::string line;
  ASSERT_EQ(reader.ReadLine(line), CDataFile::kOk);
  EXPECT_EQ(line.size(), longText.size() + 1);
  ASSERT_EQ(reader.ReadLine(line), CDataFile::kOk);
  EXPECT_EQ(line, withNul);

  // A fixed buffer cannot take the long line whole: it is skipped, never delivered in pieces.
  reader.Rewind();
  char buffer[64];
  ASSERT_EQ(reader.ReadLine(buffer, sizeof buffer), CDataFile::kOk);
  EXPECT_STREQ(buffer, (std::string(CDataFile::kHeaderText) + "\n").c_str());
  ASSERT_EQ(reader.ReadLine(buffer, sizeof buffer), CDataFile::kOk);
  EXPECT_EQ(std::string(buffer, 4), withNul);
}

TEST_F(DataFileTest, PlainLineLongerThanBufferComesInPieces) {
  const std::string name = dir.File("pieces.txt");
  WriteFileBytes(name, "abcdefgh\r\nij\r\n");
  CDataFile reader(&warnings, name, true, files::OverwritePolicy::Overwrite(), false, false);
  char buffer[5];
  std::vector<std::string> pieces;
  while (reader.ReadLine(buffer, sizeof buffer) == CDataFile::kOk) {
    pieces.emplace_back(buffer);
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "efgh", "\n", "ij\n"}));
}

TEST_F(DataFileTest, OverwriteQuestion) {
  const std::string name = dir.File("exists.plr");
  WriteFileBytes(name, "keep me");
  ui.QueueAnswer(MessageAnswer::kNo);
  CDataFile refused(&warnings, name, false, AskUserBeforeOverwrite(&ui), false, true);
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_EQ(refused.WriteLine("x\n"), CDataFile::kNoFile);
  EXPECT_EQ(ReadFileBytes(name), "keep me");
  auto texts = ui.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], name + " file exists. Overwrite? ");
  EXPECT_EQ(texts[1], name + " file does not exist or cannot be opened for writing.");

  ui.QueueAnswer(MessageAnswer::kYes);
  CDataFile accepted(&warnings, name, false, AskUserBeforeOverwrite(&ui), false, true);
  EXPECT_TRUE(accepted.IsOpen());
  accepted.Close();
  EXPECT_EQ(ReadFileBytes(name), kHeaderOnDisk);
}

// The caller's policy decides over an existing file; a file that does not exist yet is created
// under every policy, and nobody is asked about it.
TEST_F(DataFileTest, OverwritePolicyDecidesOverAnExistingFileOnly) {
  struct Case {
    const char* name;
    bool answer;
    bool asks;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"refuse", false, false, false},
      {"overwrite", false, false, true},
      {"ask, no", false, true, false},
      {"ask, yes", true, true, true},
  };
  const std::string refusedText = " file does not exist or cannot be opened for writing.";
  for (const Case& c : cases) {
    const std::string name = dir.File(std::string(c.name) + ".plr");
    const std::string fresh = dir.File(std::string(c.name) + ".new.plr");
    std::vector<std::string> asked;
    const auto policy = [&]() {
      if (c.asks) {
        return files::OverwritePolicy::Ask([&asked, &c](const std::string& path) {
          asked.push_back(path);
          return c.answer;
        });
      }
      return c.replaced ? files::OverwritePolicy::Overwrite() : files::OverwritePolicy::Refuse();
    }();
    WriteFileBytes(name, "keep me");
    ui.Clear();
    {
      CDataFile existing(&warnings, name, false, policy, false, true);
      EXPECT_EQ(existing.IsOpen(), c.replaced) << c.name;
      CDataFile created(&warnings, fresh, false, policy, false, true);
      EXPECT_TRUE(created.IsOpen()) << c.name;
    }
    EXPECT_EQ(ReadFileBytes(name), c.replaced ? kHeaderOnDisk : "keep me") << c.name;
    EXPECT_EQ(ReadFileBytes(fresh), kHeaderOnDisk) << c.name;
    EXPECT_EQ(asked, c.asks ? std::vector<std::string>{name} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(ui.MessageTexts(), c.replaced ? std::vector<std::string>{}
                                            : std::vector<std::string>{name + refusedText})
        << c.name;
  }
}

// A session without a user interface cannot ask: the existing file is kept, and nothing is shown.
TEST_F(DataFileTest, NobodyToAskKeepsTheExistingFile) {
  const std::string name = dir.File("exists.plr");
  WriteFileBytes(name, "keep me");
  CDataFile file(nullptr, name, false, AskUserBeforeOverwrite(nullptr), false, true);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFileBytes(name), "keep me");
  EXPECT_TRUE(ui.MessageTexts().empty());
}

TEST_F(DataFileTest, FullDiskReportsFailureAndKeepsEarlierLines) {
  const std::string name = dir.File("full.txt");
  CDataFile file(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, false);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.WriteLine("kept\n"), CDataFile::kOk);
  {
    testing_support::FileSizeLimit full(std::filesystem::file_size(name));
    ASSERT_TRUE(full.active());
    EXPECT_EQ(file.WriteLine("lost\n"), CDataFile::kWriteFailed);
  }
  file.Close();
  EXPECT_EQ(ReadFileBytes(name), "kept\r\n");
}

// Lines the disk refuses are counted; the part of a cut line left on disk is ended before the
// next line when the owner asks for it, so that only the cut line fails its checksum, and the
// trouble is over with the first line written whole.
TEST_F(DataFileTest, LinesTheDiskRefusesAreCountedAndACutLineIsEndedBeforeTheNext) {
  const std::string name = dir.File("case.dtx");
  CDataFile file(&warnings);
  file.SetEndsCutLines(true);
  ASSERT_EQ(file.Open(name, false, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kOk);
  {
    // Room for three bytes of the first line: ",10" stays on disk.
    testing_support::FileSizeLimit full(std::filesystem::file_size(name) + 3);
    ASSERT_TRUE(full.active());
    EXPECT_EQ(file.WriteLine(",10,45\n"), CDataFile::kWriteFailed);
    EXPECT_EQ(file.WriteLine(",11,46\n"), CDataFile::kWriteFailed);
    EXPECT_EQ(file.LinesLost(), 2);
    EXPECT_TRUE(file.IsFailing());
  }
  EXPECT_EQ(file.WriteLine(",12,47\n"), CDataFile::kOk);
  EXPECT_EQ(file.LinesLost(), 2);
  EXPECT_FALSE(file.IsFailing());
  file.Close();
  // ",12,47": 9 + the bytes + 10 = 0x1B9, so the checksum byte is 0xB9.
  EXPECT_EQ(ReadFileBytes(name), kHeaderOnDisk + ",10\r\n,12,47\t\xB9\r\n");
  CDataFile reader(&warnings, name, true, files::OverwritePolicy::Overwrite(), false, true);
  std::string line;
  ASSERT_EQ(reader.ReadLine(line), CDataFile::kOk);
  EXPECT_EQ(line, ",12,47\n");
}

}  // namespace

namespace {

// One session owns the files it writes: a second writer on the same name, or a writer over a
// recording that a replay reads, is refused, and the first one's lines stay whole.
TEST(DataFileLockTest, AFileBeingWrittenOrReplayedIsNotWrittenByAnother) {
  testing_support::TempDir dir;
  platform::RecordingUserInterface ui;
  platform::UserInterfaceWarnings warnings{&ui};
  const std::string name = dir.File("case.plr");
  {
    CDataFile first(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, true);
    ASSERT_TRUE(first.IsOpen());
    ASSERT_EQ(first.WriteLine("patient A\n"), CDataFile::kOk);
    CDataFile second(&warnings, name, false, files::OverwritePolicy::Overwrite(), false, true);
    EXPECT_FALSE(second.IsOpen());
    ASSERT_EQ(first.WriteLine("patient A again\n"), CDataFile::kOk);
  }
  const std::vector<std::string> texts = ui.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], name + " is in use by another session or a replay and cannot be written.");
  CDataFile reader(nullptr, name, true, files::OverwritePolicy::Overwrite(), false, true);
  std::string line;
  ASSERT_EQ(reader.ReadLine(line), CDataFile::kOk);
  EXPECT_EQ(line, "patient A\n");
  ASSERT_EQ(reader.ReadLine(line), CDataFile::kOk);
  EXPECT_EQ(line, "patient A again\n");
  reader.Close();

  // A replay holds a shared lock on its recording for as long as it reads it.
  const int replay = ::open(name.c_str(), O_RDONLY);
  ASSERT_GE(replay, 0);
  ASSERT_EQ(::flock(replay, LOCK_SH), 0);
  EXPECT_EQ(
      CDataFile(&warnings).Open(name, false, files::OverwritePolicy::Overwrite(), false, true),
      CDataFile::kCannotOpen);
  ::close(replay);
  // Once nobody holds it, the file may be written again.
  CDataFile later(&warnings);
  EXPECT_EQ(later.Open(name, false, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kOk);
}

}  // namespace
