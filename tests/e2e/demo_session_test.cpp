// The main job end to end: the one-hour session of scripts/demo, run by the built program in
// virtual time, read back from its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "cli/session_file_lines.h"
#include "files/record_layout.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::Columns;
using cli_test::SummaryValue;

constexpr int kTimeColumn = static_cast<int>(record_layout::kTimeColumn);
constexpr int kPlasmaColumn = static_cast<int>(record_layout::IndexOf("PlasmaConcentration"));
constexpr int kPlasmaTargetColumn = static_cast<int>(record_layout::kPlasmaTargetColumn);

TEST(DemoSession, OneHourPropofolSessionFollowsTheScheduleToTwo) {
  testing_support::TempDir dir;
  const cli_test::CliResult result = cli_test::RunCli({"simulate",
                                                       "--drug",
                                                       "propofol",
                                                       "--set",
                                                       "8",
                                                       "--weight",
                                                       "70",
                                                       "--height",
                                                       "170",
                                                       "--age",
                                                       "40",
                                                       "--subject",
                                                       "Demo",
                                                       "--operator",
                                                       "Demo",
                                                       "--mode",
                                                       "plasma",
                                                       "--target",
                                                       "4",
                                                       "--schedule",
                                                       "1800:2",
                                                       "--duration",
                                                       "3600",
                                                       "--store-interval",
                                                       "5",
                                                       "--fast",
                                                       "--yes",
                                                       "--out",
                                                       dir.path().string(),
                                                       "--name",
                                                       "demo",
                                                       "--settings",
                                                       dir.File("peloran.ini")});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  EXPECT_NEAR(SummaryValue(result.out, "Final plasma concentration: "), 2.00, 0.005);
  EXPECT_NEAR(SummaryValue(result.out, "Final effect-site concentration: "), 2.00, 0.02);
  // One line per infusion step, 0 to 3600 s.
  EXPECT_EQ(SummaryValue(result.out, "Data lines written: "), 361.0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("demo.pk")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("demo.err")));

  const std::vector<std::string> lines = cli_test::ReadCheckedLines(dir.File("demo.plr"));
  ASSERT_EQ(lines.size(), 2u + 361u);
  EXPECT_EQ(cli_test::CountLinesOnDisk(dir.File("demo.plr")), lines.size() + 1);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::vector<std::string> columns = Columns(lines[i]);
    const int time = std::stoi(columns[kTimeColumn]);
    const double plasma = std::stod(columns[kPlasmaColumn]);
    EXPECT_EQ(columns[kPlasmaTargetColumn], time < 1800 ? " 4.00" : " 2.00") << lines[i];
    // Settled at 4 before the change and at 2 within ten minutes after it.
    if (time >= 900 && time <= 1800) {
      EXPECT_NEAR(plasma, 4.00, 0.005) << lines[i];
    }
    if (time >= 2400) {
      EXPECT_NEAR(plasma, 2.00, 0.005) << lines[i];
    }
  }
}

}  // namespace
