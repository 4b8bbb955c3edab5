/*
 * Runs the command-line program through RunCli and checks its drug listing and its answers to
 * missing, unknown and help arguments. Both tests judge the finished process by its exit status,
 * standard output and standard error.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli_process.h"

namespace {

using cli_test::RunCli;

TEST(CliDrugs, ListsEveryDrugWithUnitsAndSets) {
  const cli_test::CliResult result = RunCli({"drugs"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // Searching with rfind from position 0 can match only at the very start, so this fixes the first
  // lines of the listing.
  EXPECT_EQ(result.out.rfind("0\tFentanyl\tunit type 1 (ug, ng/ml)\n"
                             "\tset 0\tHug, not weight adjusted\n",
                             0),
            0u)
      << result.out;
  EXPECT_NE(result.out.find("7\tPropofol\tunit type 0 (mg, ug/ml)\n"
                            "\tset 0\tGepts, weight adjusted\n"),
            std::string::npos);
  EXPECT_NE(result.out.find("\tset 8\tMarsh (same as Diprifusor)\n"), std::string::npos);
  // The trailing blanks are part of the printed set name.
  EXPECT_NE(result.out.find("\tset 9\tCombined Marsh-Billard    \n"), std::string::npos);
  // One text runs from drug 18 into drug 19, so a second Remifentanil set would break the match.
  EXPECT_NE(result.out.find("18\tRemifentanil\tunit type 1 (ug, ng/ml)\n"
                            "\tset 0\tDefault remifentanyl\n19\texternal\t"),
            std::string::npos);
}

TEST(CliDispatch, UsageErrorsAndHelp) {
  const struct {
    std::vector<std::string> arguments;
    int exitStatus;
    bool helpOnStdout;
  } cases[] = {
      {{}, 2, false},
      {{"--help"}, 0, true},
      {{"simulate-everything"}, 2, false},
      {{"drugs", "--help"}, 0, true},
      {{"drugs", "--fast"}, 2, false},
  };
  for (const auto& c : cases) {
    const cli_test::CliResult result = RunCli(c.arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out.rfind("usage: peloran-cli", 0) == 0, c.helpOnStdout) << result.out;
    // Standard error must be empty exactly when the status is 0, so each usage error has to
    // explain itself there.
    EXPECT_EQ(result.err.empty(), c.exitStatus == 0) << result.err;
  }
}

}  // namespace
