// peloran-cli simulate --mode closed-loop with a scenario, named virtual patients, the
// performance figures of the summary and the mean of the measurements before the controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli_process.h"
#include "files/record_layout.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::Columns;
using cli_test::RunCli;

constexpr int kTimeColumn = static_cast<int>(record_layout::kTimeColumn);
constexpr int kBisColumn = static_cast<int>(record_layout::IndexOf("BIS"));
constexpr int kBisTargetColumn = static_cast<int>(record_layout::IndexOf("BISTarget"));

class CliScenario : public testing::Test {
 protected:
  // A 15-minute Bayes rehearsal at BIS target 50, closed loop on at second 120.
  std::vector<std::string> Session(const std::vector<std::string>& more,
                                   const std::string& name = "case") const {
    std::vector<std::string> arguments = cli_test::TypicalAdultPropofol(
        "simulate",
        {"--mode", "closed-loop", "--bis-target", "50", "--target", "2", "--duration", "900",
         "--bayes", "--closed-loop-on", "120", "--yes", "--out", dir_.path().string(), "--name",
         name, "--settings", cli_test::SettingsFileIn(dir_)});
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  // Second -> the data line's columns (the last line of each second).
  std::vector<std::vector<std::string>> DataColumns(const std::string& name) const {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = cli_test::ReadCheckedLines(dir_.File(name + ".plr"));
    for (std::size_t i = 2; i < lines.size(); ++i) {
      rows.push_back(Columns(lines[i]));
    }
    return rows;
  }

  double ColumnAt(const std::string& name, std::int32_t second, int column) const {
    double value = -1000;
    for (const std::vector<std::string>& row : DataColumns(name)) {
      if (std::stoi(row.at(kTimeColumn)) == second) {
        value = std::stod(row.at(column));
      }
    }
    return value;
  }

  std::string Scenario(const std::string& text, const std::string& name = "scenario.txt") const {
    const std::string path = dir_.File(name);
    testing_support::WriteFileBytes(path, text);
    return path;
  }

  testing_support::TempDir dir_;
};

// The figures count from ten minutes after the switch-on; the run repeats exactly.
TEST_F(CliScenario, TheSummaryScoresTheLoopFromTheSwitchOnAndItsSettling) {
  const cli_test::CliResult result = RunCli(Session({}));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("Closed-loop figures from second 720 to 900 (181 samples): MDPE "
                            "-9.22 %, MDAPE 9.22 %, wobble 2.54 %, divergence -8.03 %/h, within "
                            "10 of the target 100.0 % of the time\n"
                            "Drug given from second 720: 0.86 mg/kg/h\n"),
            std::string::npos)
      << result.out;
}

TEST_F(CliScenario, TheBisTargetChangesAtItsSecond) {
  const cli_test::CliResult result =
      RunCli(Session({"--scenario", Scenario("# deeper\n600 bis-target 40\n")}));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("BIS target 40 at second 600\n"), std::string::npos) << result.err;
  EXPECT_EQ(ColumnAt("case", 599, kBisTargetColumn), 50.0);
  EXPECT_EQ(ColumnAt("case", 600, kBisTargetColumn), 40.0);
  EXPECT_EQ(ColumnAt("case", 900, kBisTargetColumn), 40.0);
  EXPECT_NE(result.out.find("(target 40)\n"), std::string::npos) << result.out;
}

TEST_F(CliScenario, AnIntubationRaisesTheMonitoredBis) {
  ASSERT_EQ(RunCli(Session({}, "calm")).exitStatus, 0);
  const cli_test::CliResult result =
      RunCli(Session({"--scenario", Scenario("300 intubation\n")}, "stimulated"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(ColumnAt("stimulated", 295, kBisColumn), ColumnAt("calm", 295, kBisColumn));
  EXPECT_GT(ColumnAt("stimulated", 345, kBisColumn), ColumnAt("calm", 345, kBisColumn) + 5.0);
}

TEST_F(CliScenario, TheMeanOfTheMeasurementsChangesWhatTheControllerDoes) {
  ASSERT_EQ(RunCli(Session({}, "measured")).exitStatus, 0);
  const cli_test::CliResult result = RunCli(Session({"--measured-mean", "30"}, "mean"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("Closed-loop figures from second 720 to 900 (181 samples): MDPE "
                            "-10.48 %, MDAPE 10.48 %, wobble 3.68 %, divergence 192.71 %/h"),
            std::string::npos)
      << result.out;
  // The monitor and the data file still show the measured values.
  EXPECT_EQ(ColumnAt("mean", 119, kBisColumn), ColumnAt("measured", 119, kBisColumn));
}

TEST_F(CliScenario, NamedPatientsAndBadScenariosAtTheStart) {
  const cli_test::CliResult resistant = RunCli(Session({"--virtual-patient", "resistant"}, "r"));
  ASSERT_EQ(resistant.exitStatus, 0) << resistant.err;
  const cli_test::CliResult sensitive = RunCli(Session({"--virtual-patient", "sensitive"}, "s"));
  ASSERT_EQ(sensitive.exitStatus, 0) << sensitive.err;
  // Fifteen minutes of a resistant patient take more drug than of a sensitive one.
  EXPECT_GT(cli_test::SummaryValue(resistant.out, "Total volume: "),
            1.5 * cli_test::SummaryValue(sensitive.out, "Total volume: "));

  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--scenario", Scenario("60 nap\n")}, "scenario.txt: line 1: unknown event \"nap\""},
      {{"--scenario", Scenario("901 bis-target 40\n", "late.txt")},
       "the BIS target change at second 901 lies outside the run"},
      {{"--measured-mean", "0"}, "--measured-mean '0' is not a whole number of seconds 1-300"},
      {{"--measured-mean", "301"}, "--measured-mean '301' is not a whole number of seconds 1-300"},
      {{"--virtual-patient", "frail"},
       "--virtual-patient 'frail' is not default, a named patient or a file"},
  };
  for (const Case& c : cases) {
    const cli_test::CliResult result = RunCli(Session(c.options, "bad"));
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
