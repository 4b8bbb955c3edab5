// peloran-cli simulate --mode closed-loop: closed loop rehearsed headless on the default
// simulated patient, in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "session_file_lines.h"
#include "support/temp_dir.h"

namespace {

using cli_test::Columns;
using cli_test::RunCli;
using cli_test::SummaryValue;

constexpr int kTimeColumn = 1;
constexpr int kSystemModeColumn = 29;
constexpr std::uint32_t kClosedLoopOnBit = 0x0020;
constexpr std::int32_t kDuration = 900;
constexpr std::string_view kWithinBand = "BIS first within 5 of its target: second ";

class CliSimulateClosedLoop : public testing::Test {
 protected:
  // A 15-minute propofol session on the default virtual patient, starting at 2 ug/ml, BIS
  // target 50, into the temporary folder with a settings file of its own.
  std::vector<std::string> Session(const std::vector<std::string>& more) const {
    std::vector<std::string> arguments = {"simulate",
                                          "--drug",
                                          "propofol",
                                          "--set",
                                          "0",
                                          "--weight",
                                          "70",
                                          "--height",
                                          "170",
                                          "--age",
                                          "40",
                                          "--mode",
                                          "closed-loop",
                                          "--bis-target",
                                          "50",
                                          "--target",
                                          "2",
                                          "--duration",
                                          std::to_string(kDuration),
                                          "--yes",
                                          "--out",
                                          dir_.path().string(),
                                          "--name",
                                          "case",
                                          "--settings",
                                          dir_.File("peloran.ini")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  std::vector<std::string> DataLines() const {
    std::vector<std::string> lines = cli_test::ReadCheckedLines(dir_.File("case.plr"));
    return lines.size() >= 2 ? std::vector<std::string>(lines.begin() + 2, lines.end()) : lines;
  }

  // Closed loop is off in every data line before `second` and on in every line from it on;
  // no line lies after the end of the run.
  void ExpectClosedLoopFrom(std::int32_t second) const {
    const std::vector<std::string> lines = DataLines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
      const std::vector<std::string> columns = Columns(line);
      const std::int32_t time = std::stoi(columns.at(kTimeColumn));
      const std::uint32_t mode = static_cast<std::uint32_t>(
          std::stoul(columns.at(kSystemModeColumn).substr(1), nullptr, 16));
      EXPECT_EQ((mode & kClosedLoopOnBit) != 0, time >= second) << line;
      EXPECT_LE(time, kDuration);
    }
  }

  // Closed loop on, and the monitor's BIS came from the awake patient's into 50 +- 5 within
  // the run.
  static void ExpectBisBroughtToTarget(const cli_test::CliResult& result) {
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Closed loop: on\n"), std::string::npos) << result.out;
    const double within = SummaryValue(result.out, std::string(kWithinBand));
    EXPECT_GT(within, 0) << result.out;
    EXPECT_LE(within, kDuration) << result.out;
    EXPECT_EQ(SummaryValue(result.out, "Simulation session: "), kDuration);
  }

  testing_support::TempDir dir_;
};

TEST_F(CliSimulateClosedLoop, BayesMethodBringsBisToItsTarget) {
  const cli_test::CliResult result = RunCli(Session({"--bayes", "--closed-loop-on", "120"}));
  ExpectBisBroughtToTarget(result);
  // The switch-on questions were answered from the defaults of the options.
  EXPECT_NE(result.err.find("Enter BIS weight (0.0-100.0) 1\n"), std::string::npos);
  EXPECT_NE(result.err.find("Fast(Y) or slow(N) acting controller? slow\n"), std::string::npos);
  EXPECT_NE(result.err.find("closed loop on at second 120\n"), std::string::npos) << result.err;
  ExpectClosedLoopFrom(120);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("case.asp")));
}

TEST_F(CliSimulateClosedLoop, DefaultMethodStepsThroughTheInductionThenHoldsBis) {
  const cli_test::CliResult result = RunCli(
      Session({"--induction-step", "600,600", "--closed-loop-on", "700", "--weights", "0,2,0,0,0",
               "--differential-factor", "0", "--controller", "fast", "--cl-target", "plasma"}));
  ExpectBisBroughtToTarget(result);
  EXPECT_NE(result.err.find("Maintaining set concentration."), std::string::npos);
  EXPECT_NE(result.err.find("Using default method. Parameters calculated. Closed-loop enabled. "),
            std::string::npos);
  EXPECT_NE(result.err.find("Enter BIS weight (0.0-100.0) 2\n"), std::string::npos);
  EXPECT_NE(result.err.find("enter new differential factor value or press enter. 0\n"),
            std::string::npos);
  EXPECT_NE(result.err.find("Target plasma (Y) or EffectSite (N) in closedloop? plasma\n"),
            std::string::npos);
  ExpectClosedLoopFrom(700);
}

// Closed loop before the default method's curves exist stays off, and the run goes on.
TEST_F(CliSimulateClosedLoop, SwitchOnWithoutCurvesLeavesClosedLoopOff) {
  const cli_test::CliResult result = RunCli(Session({"--closed-loop-on", "60"}));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("closed loop could not be switched on at second 60"), std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("Closed loop: off\n"), std::string::npos);
  ExpectClosedLoopFrom(kDuration + 1);
}

// Weights only for a variable closed loop cannot steer on would be refused again and again:
// the run stops instead of hanging on the question.
TEST_F(CliSimulateClosedLoop, WeightsOnlyForVariablesWithoutCurvesStopTheRun) {
  const cli_test::CliResult result =
      RunCli(Session({"--bayes", "--closed-loop-on", "120", "--weights", "0,0,0,1,0"}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("Error. At least one weight has to differ 0."), std::string::npos);
  EXPECT_NE(result.err.find("stopped at second 1"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("Closed loop: off\n"), std::string::npos);
}

TEST_F(CliSimulateClosedLoop, AVirtualPatientFileThatCannotBeUsedFailsTheStart) {
  const std::string patient = dir_.File("patient.txt");
  testing_support::WriteFileBytes(patient, "c0=5.2\nweight=fat\n");
  const cli_test::CliResult result =
      RunCli(Session({"--bayes", "--virtual-patient", patient, "--closed-loop-on", "120"}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find(patient), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("the session did not start: the virtual patient cannot be used"),
            std::string::npos)
      << result.err;
}

}  // namespace
