#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "session_file_lines.h"
#include "support/temp_dir.h"

namespace {

using cli_test::RunCli;

constexpr int kSystemModeColumn = 29;

std::vector<std::string> RealSession(const testing_support::TempDir& dir,
                                     const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {"real",       "--duration",
                                        "1",          "--yes",
                                        "--out",      dir.path().string(),
                                        "--name",     "case",
                                        "--settings", cli_test::SettingsFileIn(dir)};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// A Real session always runs on the wall clock: one second of it, with the simulated pump.
TEST(CliReal, ShortSessionWithTheSimulatedPumpRecordsRealMode) {
  testing_support::TempDir dir;
  const cli_test::CliResult result =
      RunCli(RealSession(dir, {"--drug", "propofol", "--set", "8", "--mode", "plasma", "--target",
                               "3", "--pump-type", "simulation"}));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("Real session: 1 s of session time"), std::string::npos) << result.out;
  const std::vector<std::string> lines = cli_test::ReadCheckedLines(dir.File("case.plr"));
  ASSERT_GE(lines.size(), 3u);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    EXPECT_EQ(cli_test::Columns(lines[i])[kSystemModeColumn], "C81") << lines[i];
  }
}

// A serial pump whose driver this version lacks is refused with a message: the case never runs
// on the simulated pump instead.
TEST(CliReal, SerialPumpWithoutItsDriverFailsTheSession) {
  testing_support::TempDir dir;
  const cli_test::CliResult result =
      RunCli(RealSession(dir, {"--drug", "propofol", "--set", "8", "--mode", "plasma", "--target",
                               "3", "--pump-type", "graseby", "--pump-port", "com1"}));
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.err.find("The pump type Graseby3400 cannot be driven by this version"),
            std::string::npos)
      << result.err;
}

struct BadDevice {
  std::vector<std::string> options;
  std::string message;
};

class CliRealBadOptions : public testing::TestWithParam<BadDevice> {};

// Refused before any serial line is opened, and before any file is written.
TEST_P(CliRealBadOptions, EndWithTheDialogsMessage) {
  testing_support::TempDir dir;
  const cli_test::CliResult result = RunCli(RealSession(dir, GetParam().options));
  EXPECT_EQ(result.exitStatus, 2) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("case.plr")));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CliRealBadOptions,
    testing::Values(
        BadDevice{{"--pump-type", "harvard", "--pump-port", "com2", "--syringe", "pump"},
                  "Please enter a syringe type for Harvard pump"},
        BadDevice{{"--pump-type", "alaris", "--pump-port", "com2", "--pump-id", "0"},
                  "Please enter an integer between 1 and 250 for pump ID"},
        BadDevice{{"--pump-type", "fresenius", "--pump-port", "com1", "--pump-id", "7"},
                  "Please enter an integer between 1 and 6 for pump ID"},
        BadDevice{{"--pump-port", "9"}, "Please enter an integer between 0 and 8 for pump port"},
        BadDevice{{"--eeg-type", "2"},
                  "Please enter an integer between 0 and 1 for EEG monitor type"},
        BadDevice{{"--anemon-speed", "4800"}, "--anemon-speed '4800' is not one of"},
        BadDevice{{"--pump-parity", "mark"}, "--pump-parity 'mark' is not one of"},
        BadDevice{{"--fast"}, "unknown option '--fast'"},
        BadDevice{{"--mode", "closed-loop"},
                  "--mode closed-loop is rehearsed with 'simulate' only"},
        BadDevice{{"--bayes"}, "unknown option '--bayes'"}));

}  // namespace
