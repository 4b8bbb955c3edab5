// --quiet and --version on every command of peloran-cli.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_process.h"
#include "testing/temp_dir.h"

namespace {

TEST(CliQuiet, EveryCommandTakesQuietAndVersion) {
  for (const char* command :
       {"drugs", "kinetics", "simulate", "real", "replay", "calculate", "export", "plot"}) {
    const cli_test::CliResult help = cli_test::RunCli({command, "--help"});
    EXPECT_EQ(help.exitStatus, 0) << command;
    EXPECT_NE(help.out.find("--quiet"), std::string::npos) << command;
    const cli_test::CliResult version = cli_test::RunCli({command, "--version"});
    EXPECT_EQ(version.exitStatus, 0) << command;
    EXPECT_EQ(version.out.rfind("peloran-cli Version ", 0), 0u) << command << version.out;
  }
}

// A quiet replay prints the last recorded state and no status text.
TEST(CliQuiet, QuietReplayPrintsOnlyTheLastState) {
  testing_support::TempDir dir;
  const cli_test::CliResult recorded = cli_test::RunCli(cli_test::TypicalAdultPropofol(
      "simulate", {"--mode", "closed-loop", "--bayes", "--bis-target", "50", "--target", "2",
                   "--closed-loop-on", "30", "--duration", "60", "--yes", "--quiet", "--out",
                   dir.path().string(), "--name", "case", "--settings", dir.File("peloran.ini")}));
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.err;
  const cli_test::CliResult loud = cli_test::RunCli({"replay", dir.File("case.plr")});
  ASSERT_EQ(loud.exitStatus, 0) << loud.err;
  EXPECT_NE(loud.out.find("30\tCLCalc: "), std::string::npos) << loud.out;
  const cli_test::CliResult quiet = cli_test::RunCli({"replay", dir.File("case.plr"), "--quiet"});
  ASSERT_EQ(quiet.exitStatus, 0) << quiet.err;
  EXPECT_EQ(quiet.out.find('\t'), std::string::npos) << quiet.out;
  EXPECT_EQ(quiet.out.rfind("mode: Track\n", 0), 0u) << quiet.out;
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
