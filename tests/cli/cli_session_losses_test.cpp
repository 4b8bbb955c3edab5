// What a headless session could not keep is said once at its end, and its exit status is 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "files/file_size_limit.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;

class CliSessionLosses : public testing::Test {
 protected:
  std::vector<std::string> Session(const std::vector<std::string>& more) const {
    std::vector<std::string> arguments = {"simulate", "--drug",   "propofol",
                                          "--set",    "8",        "--weight",
                                          "70",       "--height", "170",
                                          "--age",    "40",       "--mode",
                                          "plasma",   "--target", "4",
                                          "--yes",    "--out",    dir_.path().string(),
                                          "--name",   "case",     "--store-interval",
                                          "1"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }
  static std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
      ++count;
    }
    return count;
  }

  static long SummaryNumber(const std::string& out, const std::string& label) {
    const std::size_t at = out.find(label);
    return at == std::string::npos ? -1 : std::stol(out.substr(at + label.size()));
  }

  testing_support::TempDir dir_;
};

// Settings asked to be saved where no file can be written: the run says so and fails.
TEST_F(CliSessionLosses, SettingsThatCannotBeSavedFailTheRun) {
  testing_support::WriteFileBytes(dir_.File("plain"), "not a folder\n");
  const std::string settings = dir_.File("plain") + "/peloran.ini";
  const cli_test::CliResult result =
      RunCli(Session({"--duration", "60", "--settings", settings, "--save-settings"}));
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.err.find("peloran-cli simulate: the settings could not be saved to " + settings +
                            "\n"),
            std::string::npos)
      << result.err;
}

// A disk that fills up a minute into an hour's session: one word at the first failure, the
// count in the summary and on stderr, exit status 1.
TEST_F(CliSessionLosses, AFullDiskIsSaidOnceAndFailsTheRun) {
  const std::string settings = cli_test::SettingsFileIn(dir_);
  cli_test::CliResult result;
  {
    // The child inherits the limit; 16 kB hold the report and about a minute of lines.
    testing_support::FileSizeLimit full(16384);
    ASSERT_TRUE(full.active());
    result = RunCli(Session({"--duration", "3600", "--settings", settings}));
  }
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(Count(result.err, "Session data file cannot be written (disk full?)"), 1u)
      << result.err.substr(0, 2000);
  const std::string lostLine = "Data lines lost (the disk refused them): ";
  const std::size_t at = result.out.find(lostLine);
  ASSERT_NE(at, std::string::npos) << result.out;
  const long lost = std::stol(result.out.substr(at + lostLine.size()));
  // Every line is either on disk or counted lost: together they are the lines of the same
  // session on a disk with room.
  const cli_test::CliResult whole =
      RunCli(Session({"--duration", "3600", "--settings", settings, "--overwrite"}));
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_EQ(SummaryNumber(result.out, "Data lines written: ") + lost,
            SummaryNumber(whole.out, "Data lines written: "));
  EXPECT_GT(lost, 1000);
  EXPECT_NE(result.err.find("peloran-cli simulate: " + std::to_string(lost) +
                            " data lines were lost (the disk refused them)\n"),
            std::string::npos)
      << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
}

}  // namespace
