#include "files/session_data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "file_size_limit.h"
#include "platform/recording_user_interface.h"
#include "platform/system_mode.h"
#include "platform/user_interface_warnings.h"
#include "platform/version.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

SessionLineValues ValuesAt(std::int32_t second) {
  SessionLineValues v;
  v.relativeTime = second;
  v.plasmaConcentration = 2.31f;
  v.effectConcentration = 1.87f;
  v.bis = 45.0f;
  v.targetConcentration = 2.5f;
  v.systemMode = system_mode::kConfigured | system_mode::kRunning | system_mode::kSimulation |
                 system_mode::kPlasmaSteering;
  v.bpTarget = 100.0f;
  v.bisTarget = 50.0f;
  return v;
}

class SessionDataFileTest : public ::testing::Test {
 protected:
  // Every line a checksummed reader accepts after the file's own header line.
  std::vector<std::string> ReadBack() {
    std::vector<std::string> lines;
    CDataFile reader(&warnings, base + ".plr", true, files::OverwritePolicy::Overwrite(), false,
                     true);
    EXPECT_TRUE(reader.IsOpen());
    std::string line;
    while (reader.ReadLine(line) == CDataFile::kOk) {
      lines.push_back(line);
    }
    return lines;
  }

  // Lines on disk, whether a reader accepts them or not.
  std::size_t LinesOnDisk() {
    const std::string bytes = ReadFileBytes(base + ".plr");
    std::size_t count = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
         at = bytes.find("\r\n", at + 2)) {
      ++count;
    }
    return count;
  }

  TempDir dir;
  platform::RecordingUserInterface ui;
  platform::UserInterfaceWarnings warnings{&ui};
  platform::Semaphore lock{1, 1};
  const std::string base = dir.File("Smith20261218");
};

TEST_F(SessionDataFileTest, HeaderLinesReadBackThroughAChecksummedFile) {
  WriteFileBytes(base + ".plr", "an older recording of the same name\n");
  CSessionDataFile file(lock, &warnings);
  ASSERT_EQ(file.Open(base), CSessionDataFile::kOk);
  file.Close();

  const std::vector<std::string> lines = ReadBack();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "Version 3.28 -  19th of october 2001,RelativeTime,PlasmaConcentration,"
            "EffectConcentration,InfRate,BolusToGo,VolumeInfused,SEF,MEF,BIS,SQI,EMG,"
            "Anemon I index,Anemon I trend,HeartRate,NIBPSys,NIBPMean,NIBPDia,Saturation,EtCO2,"
            "CPlasmaTarget,CEffectTarget,BPTarget,BISTarget,SEFTarget,MEFTarget,EMGTarget,unused,"
            "unused,SystemMode,Des,Diffactor,ControllerType,BPDes,BPWeight,BISDes,BISWeight,"
            "SEFDes,SEFWeight,MEFDes,MEFWeight,EMGDes,EMGWeight,unused,unused,unused,unused\n");
  EXPECT_EQ(lines[1],
            ",seconds,ug/ml,ug/ml,ml/h,mls,mls,Hz,Hz,Units,%,%,,,1/min,mmHg,mmHg,mmHg,%,%,ug/ml,"
            "ug/ml,mmHg,%,Hz,Hz,%,unused,unused,Hex,ug/ml,Rel,Type,ug/ml,Rel,ug/ml,Rel,ug/ml,Rel,"
            "ug/ml,Rel,%,Rel,unused,Rel,unused,Rel\n");
  EXPECT_EQ(LinesOnDisk(), 3u);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SessionDataFileTest, LinesOfEveryKindPassTheChecksum) {
  CSessionDataFile file(lock, &warnings);
  ASSERT_EQ(file.Open(base), CSessionDataFile::kOk);
  EXPECT_EQ(file.WriteSessionLine(ValuesAt(125), "", session_line_kind::kPump),
            CSessionDataFile::kOk);
  EXPECT_EQ(file.WriteSessionLine(ValuesAt(126), "Coagulation ", session_line_kind::kMsg),
            CSessionDataFile::kOk);
  EXPECT_EQ(
      file.WriteSessionLine(ValuesAt(127), "2.75,0.00,F,,,2.75,1.00,\n", session_line_kind::kCL),
      CSessionDataFile::kOk);
  file.Close();

  const std::vector<std::string> lines = ReadBack();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], FormatSessionLine(ValuesAt(125), "", session_line_kind::kPump));
  EXPECT_EQ(lines[3], FormatSessionLine(ValuesAt(126), "Coagulation ", session_line_kind::kMsg));
  EXPECT_EQ(lines[4],
            FormatSessionLine(ValuesAt(127), "2.75,0.00,F,,,2.75,1.00,\n", session_line_kind::kCL));
  // The header line of the checksummed file is the one line the reader does not hand out.
  EXPECT_EQ(LinesOnDisk(), lines.size() + 1);
}

TEST_F(SessionDataFileTest, LineIsDroppedWhileTheLockIsHeldElsewhere) {
  CSessionDataFile file(lock, &warnings, 0);
  ASSERT_EQ(file.Open(base), CSessionDataFile::kOk);
  ASSERT_TRUE(lock.TryWait());

  EXPECT_EQ(file.WriteSessionLine(ValuesAt(10), "", session_line_kind::kPump),
            CSessionDataFile::kLineDropped);

  ASSERT_TRUE(lock.Release());
  EXPECT_EQ(file.WriteSessionLine(ValuesAt(11), "", session_line_kind::kPump),
            CSessionDataFile::kOk);
  // The writer gave the lock back.
  EXPECT_TRUE(lock.TryWait());
  lock.Release();
  file.Close();

  const std::vector<std::string> lines = ReadBack();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], FormatSessionLine(ValuesAt(11), "", session_line_kind::kPump));
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SessionDataFileTest, ConcurrentWritersLeaveWholeLinesInTheirOwnOrder) {
  constexpr int kWriters = 4;
  constexpr int kLinesEach = 250;
  CSessionDataFile file(lock, &warnings);
  ASSERT_EQ(file.Open(base), CSessionDataFile::kOk);

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&file, w] {
      for (int i = 0; i < kLinesEach; ++i) {
        const std::string text = "writer " + std::to_string(w) + " line " + std::to_string(i);
        file.WriteSessionLine(ValuesAt(i), text, session_line_kind::kMsg);
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  file.Close();

  const std::vector<std::string> lines = ReadBack();
  ASSERT_EQ(lines.size(), 2u + kWriters * kLinesEach);
  EXPECT_EQ(LinesOnDisk(), lines.size() + 1);
  std::vector<int> nextLine(kWriters, 0);
  for (std::size_t n = 2; n < lines.size(); ++n) {
    const std::size_t textAt = lines[n].rfind(',') + 1;
    const int w = lines[n][textAt + 7] - '0';
    ASSERT_GE(w, 0);
    ASSERT_LT(w, kWriters);
    const int i = nextLine[static_cast<std::size_t>(w)]++;
    const std::string text = "writer " + std::to_string(w) + " line " + std::to_string(i);
    ASSERT_EQ(lines[n], FormatSessionLine(ValuesAt(i), text, session_line_kind::kMsg));
  }
}

TEST_F(SessionDataFileTest, MissingFolderGivesNoFileOnEveryWrite) {
  const std::string missing = dir.File("no such folder") + "/Smith";
  CSessionDataFile file(lock, &warnings);

  EXPECT_EQ(file.Open(missing), CSessionDataFile::kCannotOpen);
  EXPECT_FALSE(file.IsOpen());
  for (int kind : {session_line_kind::kPump, session_line_kind::kMsg, session_line_kind::kCL}) {
    EXPECT_EQ(file.WriteSessionLine(ValuesAt(1), "x\n", kind), CSessionDataFile::kNoFile);
  }
  const std::vector<std::string> texts = ui.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], missing + ".plr file does not exist or cannot be opened for writing.");
  EXPECT_TRUE(lock.TryWait());
}

TEST_F(SessionDataFileTest, FullDiskReturnsWriteFailedAndFreesTheLock) {
  testing_support::FileSizeLimit full(0);
  ASSERT_TRUE(full.active());
  CSessionDataFile file(lock, &warnings);

  EXPECT_EQ(file.Open(base), CSessionDataFile::kWriteFailed);
  EXPECT_EQ(file.WriteSessionLine(ValuesAt(1), "", session_line_kind::kPump),
            CSessionDataFile::kWriteFailed);
  EXPECT_EQ(file.WriteSessionLine(ValuesAt(2), "Pump paused", session_line_kind::kMsg),
            CSessionDataFile::kWriteFailed);
  EXPECT_TRUE(lock.TryWait());
}

TEST_F(SessionDataFileTest, LineAfterARefusedWriteArrivesWhole) {
  CSessionDataFile file(lock, &warnings);
  ASSERT_EQ(file.Open(base), CSessionDataFile::kOk);
  {
    // Room for the start of the next line only.
    testing_support::FileSizeLimit limit(std::filesystem::file_size(base + ".plr") + 20);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(file.WriteSessionLine(ValuesAt(1), "", session_line_kind::kPump),
              CSessionDataFile::kWriteFailed);
    EXPECT_EQ(file.WriteSessionLine(ValuesAt(2), "", session_line_kind::kPump),
              CSessionDataFile::kWriteFailed);
  }
  EXPECT_EQ(file.WriteSessionLine(ValuesAt(3), "Disk space freed", session_line_kind::kMsg),
            CSessionDataFile::kOk);
  EXPECT_EQ(file.WriteSessionLine(ValuesAt(4), "", session_line_kind::kPump),
            CSessionDataFile::kOk);
  file.Close();

  const std::vector<std::string> lines = ReadBack();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], FormatSessionLine(ValuesAt(3), "Disk space freed", session_line_kind::kMsg));
  EXPECT_EQ(lines[3], FormatSessionLine(ValuesAt(4), "", session_line_kind::kPump));
  // The cut line is ended by a bare line end, no tab and checksum of its own: it can never
  // pass the checksum by chance.
  const std::string bytes = testing_support::ReadFileBytes(base + ".plr");
  const std::string next = "Msg,3,";
  const std::size_t resumed = bytes.find("\r\n" + next);
  ASSERT_NE(resumed, std::string::npos);
  const std::size_t cut = bytes.rfind("\r\n", resumed - 1) + 2;
  EXPECT_EQ(bytes.substr(cut, 7), "Pump,1,");
  EXPECT_EQ(bytes.find('\t', cut), bytes.find('\t', resumed));
}

// A pipe would block the session's open until someone reads it; a folder or a device holds no
// recording: all are refused at once, with a message, for writing and for reading.
TEST_F(SessionDataFileTest, APathThatIsNoPlainFileIsRefused) {
  const std::string pipe = base + ".plr";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  CSessionDataFile file(lock, &warnings);
  EXPECT_EQ(file.Open(base), CSessionDataFile::kCannotOpen);
  EXPECT_FALSE(file.IsOpen());
  CDataFile reader(&warnings);
  EXPECT_EQ(reader.Open(pipe, true, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kCannotOpen);
  std::filesystem::remove(pipe);
  std::filesystem::create_directory(pipe);
  EXPECT_EQ(file.Open(base), CSessionDataFile::kCannotOpen);
  CDataFile device(&warnings);
  EXPECT_EQ(device.Open("/dev/null", false, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kCannotOpen);
  const std::vector<std::string> texts = ui.MessageTexts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0],
            pipe + " is no plain file (a folder, a device or a pipe) and cannot be used.");
  EXPECT_EQ(texts[3],
            "/dev/null is no plain file (a folder, a device or a pipe) and cannot be used.");
}

}  // namespace
