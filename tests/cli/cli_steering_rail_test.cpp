// Effect-site steering asked of a set without an effect site: the session goes on steering the
// plasma, and its data file says so in a message line, so that the recording does not claim an
// effect-site course it never had.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_process.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;

std::vector<std::string> MessageLines(const std::string& path) {
  std::vector<std::string> messages;
  for (const std::string& line : cli_test::ReadCheckedLines(path)) {
    if (line.starts_with("Msg,")) {
      messages.push_back(line);
    }
  }
  return messages;
}

bool AnyEndsWith(const std::vector<std::string>& lines, const std::string& end) {
  return std::any_of(lines.begin(), lines.end(),
                     [&end](const std::string& line) { return line.ends_with(end); });
}

TEST(CliSteeringRail, TheRecordingSaysThePlasmaWasSteered) {
  testing_support::TempDir dir;
  const std::string settings = cli_test::SettingsFileIn(dir);
  for (const char* mode : {"effect", "plasma"}) {
    const cli_test::CliResult result = RunCli(
        {"simulate", "--drug", "ketamine", "--mode", mode, "--target", "1", "--duration", "60",
         "--yes", "--out", dir.path().string(), "--name", mode, "--settings", settings});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const bool said = AnyEndsWith(MessageLines(dir.File(std::string(mode) + ".plr")),
                                  ",Effect-site steering asked for: Ketamine, set \"Domino's\" "
                                  "has no effect site: effect-site steering steers the plasma "
                                  "concentration instead");
    EXPECT_EQ(said, std::string(mode) == "effect") << mode;
  }
}

}  // namespace
