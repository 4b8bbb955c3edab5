#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "files/data_file.h"
#include "platform/version.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Begins with the version text, so the expected header follows kVersionText when that changes.
const std::string kColumnLine =
    std::string(kVersionText) +
    ",RelativeTime,PlasmaConcentration,EffectConcentration,InfRate,BolusToGo,VolumeInfused,SEF,"
    "MEF,BIS,SQI,EMG,Anemon I index,Anemon I trend,HeartRate,NIBPSys,NIBPMean,NIBPDia,"
    "Saturation,EtCO2,CPlasmaTarget,CEffectTarget,BPTarget,BISTarget,SEFTarget,MEFTarget,"
    "EMGTarget,unused,unused,SystemMode,Des,Diffactor,ControllerType,BPDes,BPWeight,BISDes,"
    "BISWeight,SEFDes,SEFWeight,MEFDes,MEFWeight,EMGDes,EMGWeight,unused,unused,unused,unused";
// The leading comma leaves the column below the version text empty, so that "seconds" stands under
// RelativeTime.
const std::string kUnitsLine =
    ",seconds,ug/ml,ug/ml,ml/h,mls,mls,Hz,Hz,Units,%,%,,,1/min,mmHg,mmHg,mmHg,%,%,ug/ml,ug/ml,"
    "mmHg,%,Hz,Hz,%,unused,unused,Hex,ug/ml,Rel,Type,ug/ml,Rel,ug/ml,Rel,ug/ml,Rel,ug/ml,Rel,%,"
    "Rel,unused,Rel,unused,Rel";

// A line as the session writes it: 18 values, the plasma target, the five closed-loop
// targets, -1.00 twice, the state word and the 17 closed-loop columns (`tail`).
std::string SessionLine(const std::string& kind, int time, const std::string& tail) {
  std::string line = kind + "," + std::to_string(time);
  // Kind and time are columns 0 and 1, so 2 to 19 gives the 18 values. The fixed text adds ten
  // columns up to the state word and the tail 17, which makes 2 + 18 + 10 + 17 = 47, the count the
  // export test expects.
  for (int column = 2; column <= 19; ++column) {
    line += ", 1.25";
  }
  return line + ", 2.00,,100.00, 50.00,100.00,100.00,100.00,-1.00,-1.00,C41," + tail + "\n";
}

// Sixteen commas separate 17 empty columns. Every tail needs the same number of commas, or its
// line no longer has 47 columns.
const std::string kPumpTail = ",,,,,,,,,,,,,,,,";
const std::string kMessageTail = ",,,,,,,,,,,,,,,,Coagulation ";
const std::string kClosedLoopTail = "3.50,0.00,S,0.00,0.00,3.50,1.00,0.00,0.00,0.00,0.00,,,,,,";

// Commas plus one is enough because no field here contains a comma or is quoted.
std::size_t CountColumns(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

// Returns the lines without their line feeds. Text after the last line feed is not returned but
// fails the check below, which has to be an EXPECT because ASSERT works only in functions
// returning void.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line feed";
  return lines;
}

class CliExportTest : public ::testing::Test {
 protected:
  // A recording through the session's own file class (checksummed, CR LF).
  std::string WriteRecording(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = dir.File(name);
    CDataFile file(nullptr, path, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(kColumnLine + "\n");
    file.WriteLine(kUnitsLine + "\n");
    for (const std::string& line : lines) {
      file.WriteLine(line);
    }
    return path;
  }

  TempDir dir;
};

TEST_F(CliExportTest, IntactLinesBecomePlainCsv) {
  const std::vector<std::string> lines = {SessionLine("Pump", 10, kPumpTail),
                                          SessionLine("Msg", 12, kMessageTail),
                                          SessionLine("CL", 13, kClosedLoopTail)};
  const std::string path = WriteRecording("case.plr", lines);
  // A line whose checksum does not match, then a last line cut short by a crash.
  const std::string line20 = SessionLine("Pump", 20, kPumpTail);
  std::string damaged = line20.substr(0, line20.size() - 1) + "\t";
  damaged += static_cast<char>(CDataFile::Checksum(line20) ^ 0x01);
  damaged += "\r\n" + SessionLine("Pump", 30, kPumpTail).substr(0, 50);
  WriteFileBytes(path, ReadFileBytes(path) + damaged);

  const cli_test::CliResult result = RunCli({"export", path, "--format", "plr-columns"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "peloran-cli export: 2 damaged lines (failing the checksum) left out\n");
  EXPECT_EQ(result.out, kColumnLine + "\n" + kUnitsLine + "\n" + lines[0] + lines[1] + lines[2]);
  const std::vector<std::string> rows = SplitLines(result.out);
  ASSERT_EQ(rows.size(), 5u);
  for (const std::string& row : rows) {
    EXPECT_EQ(CountColumns(row), 47u) << row;
    EXPECT_EQ(row.find_first_of("\t\r"), std::string::npos) << row;
    EXPECT_TRUE(std::none_of(row.begin(), row.end(), [](char c) { return c & 0x80; })) << row;
  }

  const std::string csv = dir.File("case.csv");
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"export", path, "--out", csv, "--format", "plr-columns"},
        std::vector<std::string>{"export", "--format=plr-columns", "--out=" + csv, path}}) {
    std::remove(csv.c_str());
    const cli_test::CliResult written = RunCli(form);
    EXPECT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_TRUE(written.out.empty());
    EXPECT_EQ(ReadFileBytes(csv), result.out);
  }
}

TEST_F(CliExportTest, LineFeedOnlyRecordingExportsTheSame) {
  const std::string lineFeeds = dir.File("lf.plr");
  std::string bytes;
  for (const std::string& text : {std::string(CDataFile::kHeaderText) + "\n", kColumnLine + "\n",
                                  kUnitsLine + "\n", SessionLine("Pump", 1, kPumpTail)}) {
    bytes += text.substr(0, text.size() - 1) + "\t" + static_cast<char>(CDataFile::Checksum(text)) +
             "\n";
  }
  WriteFileBytes(lineFeeds, bytes);
  const cli_test::CliResult result = RunCli({"export", lineFeeds, "--format", "plr-columns"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, kColumnLine + "\n" + kUnitsLine + "\n" + SessionLine("Pump", 1, kPumpTail));
}

// A header line damaged by one flipped bit (bit 7 passes the checksum, another bit loses the
// line) exports as the intact recording does, in both forms: the header of the table is never
// the units line or a data line, and the damage is said.
TEST_F(CliExportTest, ADamagedHeaderLineExportsAsTheIntactOne) {
  const std::vector<std::string> lines = {SessionLine("Pump", 10, kPumpTail),
                                          SessionLine("Pump", 16, kPumpTail)};
  const std::string path = WriteRecording("case.plr", lines);
  const std::string intact = ReadFileBytes(path);
  const std::vector<std::string> forms[] = {{"export", path},
                                            {"export", path, "--format", "plr-columns"}};
  std::vector<std::string> expected;
  for (const std::vector<std::string>& form : forms) {
    const cli_test::CliResult result = RunCli(form);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    expected.push_back(result.out);
  }
  const std::size_t column = intact.find("Version 3.28");
  const std::size_t units = intact.find(",seconds");
  const struct {
    std::size_t at;
    unsigned char bit;
    std::string said;
  } flips[] = {
      {column + 9, 0x80, "The column-name line of the recording is damaged"},
      {column + 9, 0x01, "The column-name line of the recording is damaged"},
      {units + 3, 0x80, "The units line of the recording is damaged"},
      {units + 3, 0x01, "The units line of the recording is damaged"},
  };
  for (const auto& flip : flips) {
    std::string damaged = intact;
    damaged[flip.at] = static_cast<char>(damaged[flip.at] ^ flip.bit);
    WriteFileBytes(path, damaged);
    for (std::size_t form = 0; form < std::size(forms); ++form) {
      const cli_test::CliResult result = RunCli(forms[form]);
      ASSERT_EQ(result.exitStatus, 0) << result.err;
      EXPECT_EQ(result.out, expected[form]) << flip.at << " " << int{flip.bit};
      EXPECT_NE(result.err.find(flip.said + ": its records are read in the layout of version 3.28"),
                std::string::npos)
          << result.err;
    }
  }
}

TEST_F(CliExportTest, WrongFilesAndUsageAreRefused) {
  const std::string recording = WriteRecording("case.plr", {SessionLine("Pump", 1, kPumpTail)});
  const std::string recorded = ReadFileBytes(recording);
  const std::string plain = dir.File("plain.csv");
  WriteFileBytes(plain, kColumnLine + "\n" + kUnitsLine + "\n");
  const std::string headerOnly = dir.File("header.plr");
  {
    CDataFile file(nullptr, headerOnly, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(kColumnLine + "\n");
  }
  // A recording of the first layout, whose column line names 20 values.
  const std::string older = dir.File("older.plr");
  {
    CDataFile file(nullptr, older, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine("Version 1.5,RelativeTime,PlasmaConcentration\n");
    file.WriteLine(",seconds,ug/ml\n");
  }
  const struct {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string message;
  } cases[] = {
      {{"export"}, 2, "expects one recorded file"},
      {{"export", recording, plain}, 2, "expects one recorded file"},
      {{"export", recording, "--colour"}, 2, "unknown option '--colour'"},
      {{"export", recording, "--out"}, 2, "needs a value"},
      {{"export", recording, "--out="}, 2, "--out needs a file name"},
      {{"export", recording, "--out", recording}, 2, "is the recorded file itself"},
      {{"export", dir.File("missing.plr")}, 1, "missing.plr: PLR File cannot be opened"},
      {{"export", dir.path().string()}, 1, "PLR File cannot be opened"},
      {{"export", plain}, 1, "not a recorded session data file"},
      {{"export", headerOnly}, 1, "File data is not valid PLR data"},
      {{"export", recording, "--out", dir.File("no/folder/x.csv")}, 1, "cannot write"},
      {{"export", recording, "--events", dir.File("case.pk")}, 2, "is its PK report"},
      {{"export", recording, "--meta", recording}, 2, "is the recorded file itself"},
      {{"export", recording, "--out", plain, "--events", plain}, 2, "is the file of --out"},
      {{"export", recording, "--format", "wide"}, 2, "is not tidy or plr-columns"},
      {{"export", recording, "--format", "plr-columns", "--events", plain},
       2,
       "--events and --comments belong to the tidy table"},
      {{"export", recording, "--meta", dir.File("m.json")}, 1, "need the recording's PK report"},
      {{"export", older}, 1, "its columns are not those of this version's recordings"},
  };
  for (const auto& c : cases) {
    const cli_test::CliResult result = RunCli(c.arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << c.message;
  }
  EXPECT_EQ(ReadFileBytes(recording), recorded);
}

// Gives the peak of the largest child waited for so far, not of the latest one. The value never
// falls, so a baseline has to be read before the larger run.
long PeakChildResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

TEST_F(CliExportTest, LargeRecordingIsStreamed) {
  const std::string small = WriteRecording("small.plr", {SessionLine("Pump", 1, kPumpTail)});
  const std::string csv = dir.File("out.csv");
  ASSERT_EQ(RunCli({"export", small, "--out", csv}).exitStatus, 0);
  const long smallPeak = PeakChildResidentKilobytes();

  const std::string path = dir.File("large.plr");
  constexpr std::size_t kLines = 105000;  // about 20 MB
  {
    CDataFile file(nullptr, path, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(kColumnLine + "\n");
    file.WriteLine(kUnitsLine + "\n");
    for (std::size_t i = 0; i < kLines; ++i) {
      file.WriteLine(SessionLine("Pump", static_cast<int>(i), kPumpTail));
    }
  }
  ASSERT_GT(std::filesystem::file_size(path), 20'000'000u);
  const cli_test::CliResult result =
      RunCli({"export", path, "--out", csv, "--format", "plr-columns"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  std::ifstream in(csv, std::ios::binary);
  std::size_t rows = 0;
  std::string last;
  for (std::string row; std::getline(in, row); ++rows) {
    last = row;
  }
  EXPECT_EQ(rows, kLines + 2);
  EXPECT_EQ(last + "\n", SessionLine("Pump", static_cast<int>(kLines - 1), kPumpTail));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A copy that held the file would grow by its 20 MB. The sanitizers hold freed memory
  // back, so the measure means nothing under them.
  EXPECT_LT(PeakChildResidentKilobytes() - smallPeak, 8 * 1024);
#else
  (void)smallPeak;
#endif
}

TEST_F(CliExportTest, HelpGoesToStandardOutput) {
  const cli_test::CliResult result = RunCli({"export", "--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out.rfind("usage: peloran-cli export FILE.plr [--out FILE.csv] [--events", 0),
            0u);
  EXPECT_TRUE(result.err.empty());
}

}  // namespace
