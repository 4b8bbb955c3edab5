// peloran-cli calculate on a recording the program made: the recording's model is kept, an
// option against it is refused unless overridden, and no output ever replaces an input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "files/data_file.h"
#include "files/record_layout.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class CliCalculate : public testing::Test {
 protected:
  // Two minutes of remifentanil for a woman of 60 years, 90 kg and 165 cm: rec.plr and rec.pk.
  void SetUp() override {
    const cli_test::CliResult recorded = RunCli(
        {"simulate",  "--drug",     "remifentanil", "--female",   "--weight",
         "90",        "--age",      "60",           "--height",   "165",
         "--subject", "Ann",        "--mode",       "plasma",     "--target",
         "4",         "--duration", "120",          "--yes",      "--out",
         Folder(),    "--name",     "rec",          "--settings", cli_test::SettingsFileIn(dir_)});
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.err;
  }

  std::string Folder() const { return dir_.path().string(); }
  std::string Recording() const { return dir_.File("rec.plr"); }

  cli_test::CliResult Calculate(const std::vector<std::string>& more,
                                const std::string& name = "recalc") const {
    std::vector<std::string> arguments = {
        "calculate", Recording(), "--out",  Folder(),     "--name",
        name,        "--yes",     "--fast", "--settings", cli_test::SettingsFileIn(dir_)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunCli(arguments);
  }

  testing_support::TempDir dir_;
};

TEST_F(CliCalculate, KeepsTheRecordedDrugSetAndPatient) {
  const cli_test::CliResult result = Calculate({});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::vector<std::string> report = cli_test::ReadCheckedLines(dir_.File("recalc.pk"));
  for (const char* line : {"Subject:   Ann", "Weight: 90.000000", "Height:    165.000000",
                           "Age:       60.000000", "Gender:    female", "Heart: no failure",
                           "Drug:      18, remifentanil", "Target concentration units: ng"}) {
    EXPECT_TRUE(HasLine(report, line)) << line;
  }
  EXPECT_FALSE(
      HasLine(report, "Model overridden: this calculation's model is not the recording's"));
}

TEST_F(CliCalculate, RefusesOptionsThatContradictTheRecording) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"--drug", "alfentanil"},
       "--drug alfentanil contradicts the recording, whose PK report gives drug 18 "
       "(Remifentanil) with set 0"},
      {{"--weight", "70"},
       "--weight 70 contradicts the recording, whose PK report gives weight 90 kg"},
      {{"--height", "170"}, "gives height 165 cm"},
      {{"--age", "25"}, "gives age 60 years"},
      {{"--male"}, "--male contradicts the recording, whose PK report gives a female patient"},
      {{"--heart-failure"}, "gives a patient without heart failure"},
      {{"--subject", "Bob"}, "gives the subject 'Ann'"},
      {{"--override-drug", "--weight", "70"}, "--override-patient calculates with another model"},
      {{"--override-patient", "--drug", "propofol"}, "--override-drug calculates with another"},
  };
  for (const Case& c : cases) {
    const cli_test::CliResult result = Calculate(c.options);
    EXPECT_EQ(result.exitStatus, 2) << c.options[0];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("recalc.plr"))) << c.options[0];
  }
  // Options that repeat the recording are no contradiction.
  EXPECT_EQ(Calculate({"--drug", "remifentanil", "--female", "--weight", "90", "--age", "60",
                       "--subject", "Ann"})
                .exitStatus,
            0);
}

TEST_F(CliCalculate, AnOverriddenModelSaysWhatTheRecordingHad) {
  const cli_test::CliResult result =
      Calculate({"--override-drug", "--drug", "alfentanil", "--set", "2", "--override-patient",
                 "--weight", "70", "--male"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::vector<std::string> report = cli_test::ReadCheckedLines(dir_.File("recalc.pk"));
  for (const char* line :
       {"Weight: 70.000000", "Gender:    male", "Age:       60.000000", "Drug:      1, alfentanil",
        "Model overridden: this calculation's model is not the recording's",
        "The concentrations are the recording's, replayed",
        "Recorded drug: 18, Remifentanil, PK set 0, Default remifentanyl",
        "Recorded patient: Ann, weight 90.000000 kg, height 165.000000 cm, age 60.000000 years, "
        "female, no heart failure"}) {
    EXPECT_TRUE(HasLine(report, line)) << line;
  }
}

TEST_F(CliCalculate, AMissingOrForeignReportIsNamed) {
  std::filesystem::rename(dir_.File("rec.pk"), dir_.File("kept.pk"));
  cli_test::CliResult result = Calculate({});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("the recording's PK report " + dir_.File("rec.pk") + " is missing"),
            std::string::npos)
      << result.err;
  testing_support::WriteFileBytes(dir_.File("rec.pk"), "not a report\n");
  result = Calculate({});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find(dir_.File("rec.pk") + " is not a PK report"), std::string::npos)
      << result.err;
}

TEST_F(CliCalculate, NoOutputReplacesTheRecordingOrItsReport) {
  const std::string recording = testing_support::ReadFileBytes(Recording());
  const std::string report = testing_support::ReadFileBytes(dir_.File("rec.pk"));
  // The same files under other spellings of the folder, with and without the extension.
  for (const std::string& name : {std::string("rec"), std::string("rec.plr")}) {
    for (const std::string& folder : {Folder(), Folder() + "/./"}) {
      const cli_test::CliResult result =
          RunCli({"calculate", Recording(), "--out", folder, "--name", name, "--yes", "--overwrite",
                  "--settings", cli_test::SettingsFileIn(dir_)});
      EXPECT_EQ(result.exitStatus, 2) << name << " in " << folder;
      EXPECT_NE(result.err.find("rec.plr would replace the input " + Recording()),
                std::string::npos)
          << result.err;
    }
  }
  EXPECT_EQ(testing_support::ReadFileBytes(Recording()), recording);
  EXPECT_EQ(testing_support::ReadFileBytes(dir_.File("rec.pk")), report);
}

// A replay in another process holds its recording with a shared lock, as this test does.
TEST_F(CliCalculate, ASessionDoesNotWriteOverWhatAReplayReads) {
  const std::string recording = testing_support::ReadFileBytes(Recording());
  const int replay = open(Recording().c_str(), O_RDONLY);
  ASSERT_GE(replay, 0);
  ASSERT_EQ(flock(replay, LOCK_SH), 0);
  const cli_test::CliResult result =
      RunCli({"simulate", "--drug", "propofol", "--mode", "plasma", "--target", "4", "--duration",
              "60", "--yes", "--overwrite", "--out", Folder(), "--name", "rec", "--settings",
              cli_test::SettingsFileIn(dir_)});
  close(replay);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("the output " + Recording() +
                            " is in use by another session or read by a running replay"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(testing_support::ReadFileBytes(Recording()), recording);
  // Once the replay has let go, --overwrite replaces the old session as it always did.
  EXPECT_EQ(RunCli({"simulate", "--drug", "propofol", "--mode", "plasma", "--target", "4",
                    "--duration", "60", "--yes", "--overwrite", "--out", Folder(), "--name", "rec",
                    "--settings", cli_test::SettingsFileIn(dir_)})
                .exitStatus,
            0);
}

// A pipe or a link in the place of a session file would hold the session or send its lines
// elsewhere.
TEST_F(CliCalculate, AnOutputThatIsNoPlainFileIsRefused) {
  ASSERT_EQ(mkfifo(dir_.File("pipe.plr").c_str(), 0600), 0);
  std::filesystem::create_symlink(Recording(), dir_.File("link.err"));
  for (const char* name : {"pipe", "link"}) {
    const cli_test::CliResult result =
        RunCli({"simulate", "--drug", "propofol", "--mode", "plasma", "--target", "4", "--duration",
                "60", "--yes", "--overwrite", "--out", Folder(), "--name", name, "--settings",
                cli_test::SettingsFileIn(dir_)});
    EXPECT_EQ(result.exitStatus, 2) << name;
    EXPECT_NE(result.err.find("is not a plain file"), std::string::npos) << result.err;
  }
}

// The recording with every line after second 60 moved on by `gap` seconds (each line written
// anew with its checksum); the times of the lines before and after the gap.
std::pair<int, int> OpenAGap(const std::string& from, const std::string& to, int gap) {
  const std::vector<std::string> lines = cli_test::ReadCheckedLines(from);
  CDataFile file(nullptr, to, false, files::OverwritePolicy::Overwrite(), false, true);
  std::pair<int, int> around{-1, -1};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> columns = cli_test::Columns(lines[i]);
    if (i >= 2 && columns.size() > record_layout::kTimeColumn) {
      const int time = std::stoi(columns[record_layout::kTimeColumn]);
      if (time <= 60) {
        around.first = time;
      } else {
        columns[record_layout::kTimeColumn] = std::to_string(time + gap);
        if (around.second < 0) {
          around.second = time + gap;
        }
      }
    }
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      line += (c == 0 ? "" : ",") + columns[c];
    }
    file.WriteLine(line + "\n");
  }
  return around;
}

// The data lines of a session data file with a time from `first` to `last`.
std::size_t LinesWithin(const std::string& path, int first, int last) {
  std::size_t count = 0;
  const std::vector<std::string> lines = cli_test::ReadCheckedLines(path);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const int time = std::stoi(cli_test::Columns(lines[i])[record_layout::kTimeColumn]);
    count += time >= first && time <= last ? 1 : 0;
  }
  return count;
}

// A jump of a million seconds in the recorded time: the replay names it and moves over it;
// the Calculation file holds the line before it, a message line naming it and the lines from
// the record after it on, and the gap's own lines only with --fill-gaps.
TEST_F(CliCalculate, AGapInTheRecordedTimeIsNamedAndStoredOnlyWhenAsked) {
  const std::string gapped = dir_.File("gap.plr");
  std::filesystem::copy_file(dir_.File("rec.pk"), dir_.File("gap.pk"));
  const auto [before, after] = OpenAGap(Recording(), gapped, 1'000'000);
  ASSERT_GT(before, 0);
  const std::string named = "Gap in the recording: no record from second " +
                            std::to_string(before) + " to second " + std::to_string(after) + " (" +
                            std::to_string(after - before) + " s)";
  const cli_test::CliResult replay = RunCli({"replay", gapped});
  ASSERT_EQ(replay.exitStatus, 0) << replay.err;
  EXPECT_NE(replay.out.find(std::to_string(before) + "\t" + named + "\n"), std::string::npos)
      << replay.out;
  EXPECT_GT(cli_test::SummaryValue(replay.out, "last record at second: "), after);

  const std::vector<std::string> common = {"calculate",
                                           gapped,
                                           "--out",
                                           dir_.path().string(),
                                           "--yes",
                                           "--settings",
                                           cli_test::SettingsFileIn(dir_)};
  std::vector<std::string> plain = common;
  plain.insert(plain.end(), {"--name", "plain"});
  const cli_test::CliResult calculated = RunCli(plain);
  ASSERT_EQ(calculated.exitStatus, 0) << calculated.err;
  EXPECT_NE(calculated.out.find(named), std::string::npos) << calculated.out;
  const std::string plainFile = dir_.File("plain.plr");
  EXPECT_EQ(LinesWithin(plainFile, before, before), 2u);  // the line before and the message
  EXPECT_EQ(LinesWithin(plainFile, before + 1, after - 1), 0u);
  EXPECT_GE(LinesWithin(plainFile, after, after + 60), 10u);
  const std::vector<std::string> lines = cli_test::ReadCheckedLines(plainFile);
  bool messageFound = false;
  for (const std::string& line : lines) {
    messageFound = messageFound || (line.rfind("Msg," + std::to_string(before) + ",", 0) == 0 &&
                                    line.ends_with("," + named));
  }
  EXPECT_TRUE(messageFound);

  // A shorter gap with its lines filled in: one every six seconds of a five-second interval.
  const std::string shorter = dir_.File("short.plr");
  std::filesystem::copy_file(dir_.File("rec.pk"), dir_.File("short.pk"));
  const auto [start, end] = OpenAGap(Recording(), shorter, 3600);
  std::vector<std::string> filled = common;
  filled[1] = shorter;
  filled.insert(filled.end(), {"--name", "filled", "--fill-gaps"});
  ASSERT_EQ(RunCli(filled).exitStatus, 0);
  EXPECT_EQ(LinesWithin(dir_.File("filled.plr"), start + 1, end - 1), (end - start) / 6u);

  filled.push_back("--fast");
  const cli_test::CliResult refused = RunCli(filled);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.err.find("--fill-gaps and --fast contradict each other"), std::string::npos);
}

}  // namespace
