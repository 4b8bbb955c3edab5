// peloran-cli replay and calculate: what they print, and how they refuse what they cannot use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_process.h"
#include "files/data_file.h"
#include "files/session_data_file.h"
#include "pk/pk_model.h"
#include "platform/version.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;
using cli_test::SummaryValue;

// A data line of the current layout: plasma concentration, rate and volume as given, the
// effect-site concentration 1, everything else 0, state word C41 (open-loop plasma steering),
// then the controller's columns 30..46.
std::string DataLine(const std::string& kind, int time, const std::string& plasma,
                     const std::string& rate, const std::string& volume,
                     const std::string& controller = ",,,,,,,,,,,,,,,,") {
  // Writes columns 0 to 6: kind, time, plasma, effect site, rate, a zero and the volume. The texts
  // are joined as given, so callers pad them themselves, as in " 1.00".
  std::string line =
      kind + "," + std::to_string(time) + "," + plasma + ", 1.00," + rate + ", 0.00," + volume;
  // Fills columns 7 to 28, which puts the state word into column 29 and the controller's text from
  // column 30 on. That text must hold 16 commas for its 17 columns.
  for (int column = 7; column <= 28; ++column) {
    line += ", 0.00";
  }
  return line + ",C41," + controller;
}

// A line of kind Pump leaves the controller's columns empty.
std::string PumpLine(int time, const std::string& plasma, const std::string& rate,
                     const std::string& volume) {
  return DataLine("Pump", time, plasma, rate, volume);
}

class CliReplay : public testing::Test {
 protected:
  // rec.plr with the given data lines and its PK report rec.pk.
  std::string Recording(const std::vector<std::string>& lines, bool withReport = true) const {
    const std::string base = dir_.File("rec");
    if (withReport) {
      CPkModel model;
      model.SetPatient("Replay", 170, 0, 40, 70.0f, 0, 1, 1, 10, 10.0f);
      model.Initialize(base, "Tester");
      model.Close();
    }
    CDataFile file;
    EXPECT_EQ(file.Open(base + ".plr", false, files::OverwritePolicy::Overwrite(), false, true),
              CDataFile::kOk);
    file.WriteLine(std::string(kVersionText) + std::string(CSessionDataFile::kColumnNames) + "\n");
    file.WriteLine(std::string(CSessionDataFile::kUnitsLine) + "\n");
    for (const std::string& line : lines) {
      file.WriteLine(line + "\n");
    }
    file.Close();
    return base + ".plr";
  }

  // GoogleTest makes a new fixture object for each test, so the recordings of two tests do not
  // meet.
  testing_support::TempDir dir_;
};

// The summary must come from the last line, second 300 with 2.50, 20.00 and 1.75, and not from the
// CL line at second 7.
TEST_F(CliReplay, PrintsEachStatusTextWithItsSecondAndTheLastState) {
  const std::string path = Recording({
      PumpLine(0, " 1.00", "10.00", " 0.10"),
      "Msg,5,Intubation ",
      DataLine("CL", 7, " 2.00", "10.00", " 0.20",
               " 2.10, 0.50,1,80.00, 0.30,45.00, 0.70,,,,,,,,,,"),
      PumpLine(300, " 2.50", "20.00", " 1.75"),
  });
  const cli_test::CliResult result = RunCli({"replay", path, "--fast"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // rfind with position 0 matches only at the very start, so the output must begin with the
  // message of second 5: the Pump line of second 0 prints no text before it. The CL line follows
  // as labelled text made from its controller columns.
  EXPECT_EQ(result.out.rfind("5\tIntubation \n7\tCLCalc:  2.10, 0.50,1, BP: 80.00, 0.30, BIS: "
                             "45.00, 0.70, SEF: ",
                             0),
            0u)
      << result.out;
  EXPECT_NE(result.out.find("\nmode: Track\n"), std::string::npos);
  EXPECT_EQ(SummaryValue(result.out, "last record at second: "), 300);
  EXPECT_EQ(SummaryValue(result.out, "plasma concentration: "), 2.5);
  EXPECT_EQ(SummaryValue(result.out, "infusion rate: "), 20);
  EXPECT_EQ(SummaryValue(result.out, "volume infused: "), 1.75);
  // The recorded lines say C41; the replay reports the same word with the 0x80 bit added.
  EXPECT_NE(result.out.find("system mode: CC1\n"), std::string::npos);
}

TEST_F(CliReplay, RefusesWhatItCannotReplay) {
  const std::string path = Recording({PumpLine(0, " 1.00", "10.00", " 0.10")});
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string message;
  };
  const Case cases[] = {
      {{"replay"}, 2, "give the recorded file first"},
      {{"replay", dir_.File("none.plr")}, 2, "is not a file"},
      {{"replay", path, "--speed"}, 2, "unknown option '--speed'"},
      {{"replay", path, "--fast", "--real-time"}, 2, "--fast and --real-time contradict"},
      {{"calculate", path, "--duration", "60", "--yes"}, 2, "--duration is not taken"},
      {{"calculate", path, "--yes", "--drug", "nothing"}, 2, "nothing"},
  };
  for (const Case& c : cases) {
    const cli_test::CliResult result = RunCli(c.arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.arguments.size() << " " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

TEST_F(CliReplay, WhatIsNoRecordingOrLacksItsReportIsNamed) {
  const std::string path = Recording({PumpLine(0, " 1.00", "10.00", " 0.10")}, false);
  const std::string report = dir_.File("other.pk");
  CPkModel model;
  model.SetPatient("Replay", 170, 0, 40, 70.0f, 0, 1, 1, 10, 10.0f);
  model.Initialize(dir_.File("other"), "Tester");
  model.Close();
  const std::string text = dir_.File("notes.txt");
  testing_support::WriteFileBytes(text, "not a recording\n");
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {path,
       "peloran-cli replay: the recording's PK report " + dir_.File("rec.pk") + " is missing\n"},
      {report, "peloran-cli replay: " + report + " is not a recording"},
      {text, "peloran-cli replay: " + text + " is not a recording"},
  };
  for (const auto& c : cases) {
    const cli_test::CliResult result = RunCli({"replay", c.file});
    EXPECT_EQ(result.exitStatus, 1) << c.file;
    EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find("cannot be opened for writing"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

// The end of the recording is the command's normal end, not a warning; the lines a damaged
// checksum cost are counted.
TEST_F(CliReplay, EndsQuietlyAndCountsDamagedLines) {
  const std::string path = Recording({PumpLine(0, " 1.00", "10.00", " 0.10")});
  const std::string line = PumpLine(10, " 1.50", "10.00", " 0.20") + "\n";
  std::string damaged = line.substr(0, line.size() - 1) + "\t";
  damaged += static_cast<char>(CDataFile::Checksum(line) ^ 0x01);
  testing_support::WriteFileBytes(path, testing_support::ReadFileBytes(path) + damaged + "\r\n");
  const cli_test::CliResult result = RunCli({"replay", path, "--fast"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(SummaryValue(result.out, "lines skipped for a bad checksum: "), 1) << result.out;
  EXPECT_EQ(SummaryValue(result.out, "last record at second: "), 0);
}

// The drill's recording: a plasma target of 2.00 in column 20 and the state word CC2, with the
// monitor columns at -1.00 and the closed-loop targets at 100.00 where a misread layout would
// find its target and its state word.
std::string TargetLine(int time) {
  std::string line = "Pump," + std::to_string(time) + ", 1.80, 1.20,12.00, 0.00, 0.50";
  for (int column = 7; column <= 13; ++column) {
    line += ", 0.00";
  }
  for (int column = 14; column <= 19; ++column) {
    line += ",-1.00";
  }
  return line + ", 2.00,,100.00, 50.00,100.00,100.00,100.00,-1.00,-1.00,CC2,,,,,,,,,,,,,,,,,";
}

// One flipped bit in the column-name line: bit 7 passes the line's checksum, any other bit
// loses the line. Either way the records are read in the layout of version 3.28 and the
// damage is said.
TEST_F(CliReplay, AFlippedBitInTheColumnLineChangesNoRecord) {
  const std::string path = Recording({TargetLine(0), TargetLine(10)});
  const std::string intact = testing_support::ReadFileBytes(path);
  const std::size_t version = intact.find("Version 3.28");
  const std::size_t names = intact.find(",PlasmaConcentration");
  ASSERT_NE(version, std::string::npos);
  const struct {
    std::size_t at;
    unsigned char bit;
  } flips[] = {{version, 0x80}, {version + 8, 0x80}, {names + 1, 0x80}, {version + 8, 0x01}};
  for (const auto& flip : flips) {
    std::string damaged = intact;
    damaged[flip.at] = static_cast<char>(damaged[flip.at] ^ flip.bit);
    testing_support::WriteFileBytes(path, damaged);
    const cli_test::CliResult result = RunCli({"replay", path});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(SummaryValue(result.out, "target concentration: "), 2.0) << flip.at;
    EXPECT_NE(result.out.find("\nsystem mode: CC2\n"), std::string::npos) << result.out;
    EXPECT_EQ(SummaryValue(result.out, "damaged header lines: "), 1) << result.out;
    EXPECT_NE(result.err.find("The column-name line of the recording is damaged: its records are "
                              "read in the layout of version 3.28"),
              std::string::npos)
        << result.err;
  }
}

// Without its column-name line and with a units line that names no known layout, nothing
// tells how the records are to be read: the recording is refused.
TEST_F(CliReplay, ARecordingWhoseVersionCannotBeKnownIsRefused) {
  const std::string path = Recording({TargetLine(0)});
  std::string damaged = testing_support::ReadFileBytes(path);
  for (const std::string_view piece :
       {std::string_view("Version 3.28"), std::string_view(",ml/h")}) {
    const std::size_t at = damaged.find(piece);
    ASSERT_NE(at, std::string::npos);
    damaged[at + 1] = static_cast<char>(damaged[at + 1] ^ 0x01);  // both lines fail their checksum
  }
  testing_support::WriteFileBytes(path, damaged);
  for (const char* command : {"replay", "export"}) {
    const cli_test::CliResult result = RunCli({command, path});
    EXPECT_EQ(result.exitStatus, 1) << command;
    EXPECT_NE(result.err.find("the version of its layout cannot be read"), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

// Help that was asked for counts as success and goes to standard output, starting with the usage
// line; no file has to be given.
TEST_F(CliReplay, HelpNamesTheUsage) {
  for (const char* command : {"replay", "calculate"}) {
    const cli_test::CliResult result = RunCli({command, "--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.rfind(std::string("usage: peloran-cli ") + command + " FILE.plr", 0), 0u)
        << result.out;
  }
}

}  // namespace
