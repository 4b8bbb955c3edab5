// A recording made by 'peloran-cli simulate' replays with 'replay' to its last recorded state,
// and 'calculate' writes a new data file whose every line carries the values of the record
// replayed last, line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "cli/session_file_lines.h"
#include "files/record_layout.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::Columns;
using cli_test::RunCli;
using cli_test::SummaryValue;

constexpr auto kTimeColumn = static_cast<int>(record_layout::kTimeColumn);
constexpr auto kFirstValueColumn = static_cast<int>(record_layout::IndexOf("PlasmaConcentration"));
constexpr auto kLastValueColumn = static_cast<int>(record_layout::IndexOf("EtCO2"));
constexpr auto kSystemModeColumn = static_cast<int>(record_layout::kSystemModeColumn);

struct Line {
  int time;
  std::vector<std::string> columns;
};

std::vector<Line> PumpLines(const std::string& path) {
  std::vector<Line> lines;
  for (const std::string& text : cli_test::ReadCheckedLines(path)) {
    std::vector<std::string> columns = Columns(text);
    if (columns.size() > kSystemModeColumn && columns[record_layout::kKindColumn] == "Pump") {
      lines.push_back({std::stoi(columns[kTimeColumn]), std::move(columns)});
    }
  }
  return lines;
}

class ReplayRoundTrip : public testing::Test {
 protected:
  // Twenty minutes of effect-site steering of propofol with a change of target, stored every
  // 5 s.
  void Record() {
    const cli_test::CliResult result =
        RunCli({"simulate", "--drug",     "propofol",   "--set",
                "8",        "--weight",   "70",         "--height",
                "170",      "--age",      "40",         "--mode",
                "effect",   "--target",   "3",          "--schedule",
                "600:1.5",  "--duration", "1200",       "--store-interval",
                "5",        "--yes",      "--out",      dir_.path().string(),
                "--name",   "rec",        "--settings", dir_.File("peloran.ini")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    recorded_ = PumpLines(dir_.File("rec.plr"));
    ASSERT_GT(recorded_.size(), 200u);
  }

  testing_support::TempDir dir_;
  std::vector<Line> recorded_;
};

TEST_F(ReplayRoundTrip, ReplayEndsOnTheLastRecordedState) {
  Record();
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{}, std::vector<std::string>{"--fast"}}) {
    std::vector<std::string> arguments = {"replay", dir_.File("rec.plr")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const cli_test::CliResult result = RunCli(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string>& last = recorded_.back().columns;
    EXPECT_EQ(SummaryValue(result.out, "last record at second: "), recorded_.back().time);
    EXPECT_DOUBLE_EQ(SummaryValue(result.out, "plasma concentration: "), std::stod(last[2]));
    EXPECT_DOUBLE_EQ(SummaryValue(result.out, "effect-site concentration: "), std::stod(last[3]));
    EXPECT_DOUBLE_EQ(SummaryValue(result.out, "infusion rate: "), std::stod(last[4]));
    EXPECT_DOUBLE_EQ(SummaryValue(result.out, "volume infused: "), std::stod(last[6]));
    EXPECT_DOUBLE_EQ(SummaryValue(result.out, "target concentration: "), 1.5);
    EXPECT_NE(result.out.find("system mode: CC2\n"), std::string::npos) << result.out;
    // A replay that reached the end of its recording ends quietly: the end-of-file status text
    // is no news on the console.
    EXPECT_EQ(result.err.find("PLR File finished or invalid data. PLR File track terminated."),
              std::string::npos);
  }
}

TEST_F(ReplayRoundTrip, CalculationFileCarriesTheReplayedValuesLineByLine) {
  Record();
  const cli_test::CliResult result =
      RunCli({"calculate", dir_.File("rec.plr"), "--drug", "propofol", "--set", "8", "--mode",
              "plasma", "--target", "2", "--store-interval", "10", "--yes", "--out",
              dir_.path().string(), "--name", "calc", "--settings", dir_.File("peloran.ini")});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::vector<Line> calculated = PumpLines(dir_.File("calc.plr"));
  ASSERT_GT(calculated.size(), 100u);
  std::size_t next = 0;
  for (const Line& line : calculated) {
    while (next < recorded_.size() && recorded_[next].time <= line.time) {
      ++next;
    }
    ASSERT_GT(next, 0u) << "a line before the first record, at second " << line.time;
    const Line& source = recorded_[next - 1];
    for (int column = kFirstValueColumn; column <= kLastValueColumn; ++column) {
      EXPECT_EQ(line.columns[column], source.columns[column])
          << "column " << column << " of the line at second " << line.time;
    }
    // The session's own target and state word: plasma steering in a Calculation session.
    EXPECT_EQ(line.columns[record_layout::kPlasmaTargetColumn], " 2.00");
    EXPECT_EQ(line.columns[kSystemModeColumn], "1C01");
  }
  EXPECT_GE(calculated.back().time, recorded_.back().time);
  EXPECT_EQ(SummaryValue(result.out, "data lines: "), static_cast<double>(calculated.size()));
}

}  // namespace
