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
        BadDevice{{"--fast"}, "unknown option '--fast'"}));

}  // namespace
