// peloran-cli simulate --mode closed-loop: closed loop rehearsed headless on the default
// simulated patient, in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "files/record_layout.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::Columns;
using cli_test::RunCli;
using cli_test::SummaryValue;

constexpr std::size_t kTimeColumn = record_layout::kTimeColumn;
constexpr std::size_t kSystemModeColumn = record_layout::kSystemModeColumn;
constexpr std::uint32_t kClosedLoopOnBit = 0x0020;
constexpr std::int32_t kDuration = 900;
constexpr std::string_view kWithinBand = "BIS first within 5 of its target: second ";

class CliSimulateClosedLoop : public testing::Test {
 protected:
  // A 15-minute propofol session on the default virtual patient, starting at 2 ug/ml, BIS
  // target 50, into the temporary folder with a settings file of its own.
  std::vector<std::string> Session(const std::vector<std::string>& more,
                                   const std::string& name = "case") const {
    std::vector<std::string> arguments = cli_test::TypicalAdultPropofol(
        "simulate", {"--mode", "closed-loop", "--bis-target", "50", "--target", "2", "--duration",
                     std::to_string(kDuration), "--yes", "--out", dir_.path().string(), "--name",
                     name, "--settings", cli_test::SettingsFileIn(dir_)});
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
  // The run repeats exactly, so the second at which BIS came within the band is known.
  static void ExpectBisBroughtToTarget(const cli_test::CliResult& result, double withinAt) {
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Closed loop: on\n"), std::string::npos) << result.out;
    EXPECT_EQ(SummaryValue(result.out, std::string(kWithinBand)), withinAt) << result.out;
    EXPECT_EQ(SummaryValue(result.out, "Simulation session: "), kDuration);
  }

  // The session's files without the line of the .pk that takes the start from the wall clock.
  std::string SessionFiles(const std::string& name) const {
    std::string files;
    for (const char* extension : {".plr", ".asp", ".err"}) {
      files += testing_support::ReadFileBytes(dir_.File(name + extension));
    }
    const std::string report = testing_support::ReadFileBytes(dir_.File(name + ".pk"));
    const std::size_t start = report.find("Starting Time:");
    const std::size_t end = report.find('\n', start);
    EXPECT_NE(start, std::string::npos);
    return files + report.substr(0, start) + report.substr(end == std::string::npos ? start : end);
  }

  testing_support::TempDir dir_;
};

TEST_F(CliSimulateClosedLoop, BayesMethodBringsBisToItsTarget) {
  const cli_test::CliResult result = RunCli(Session({"--bayes", "--closed-loop-on", "120"}));
  ExpectBisBroughtToTarget(result, 180);
  // The switch-on questions were answered from the defaults of the options.
  EXPECT_NE(result.err.find("Enter BIS weight (0.0-100.0) 1\n"), std::string::npos);
  EXPECT_NE(result.err.find("Fast(Y) or slow(N) acting controller? slow\n"), std::string::npos);
  EXPECT_NE(result.err.find("closed loop on at second 120\n"), std::string::npos) << result.err;
  ExpectClosedLoopFrom(120);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("case.asp")));
  // The controller stepped in every second from the switch-on to the end: none was skipped.
  std::vector<std::int32_t> controllerSeconds;
  for (const std::string& line : DataLines()) {
    if (line.rfind("CL,", 0) == 0) {
      controllerSeconds.push_back(std::stoi(Columns(line).at(kTimeColumn)));
    }
  }
  std::vector<std::int32_t> everySecond;
  for (std::int32_t second = 120; second <= kDuration; ++second) {
    everySecond.push_back(second);
  }
  EXPECT_EQ(controllerSeconds, everySecond);
}

TEST_F(CliSimulateClosedLoop, DefaultMethodStepsThroughTheInductionThenHoldsBis) {
  const cli_test::CliResult result = RunCli(
      Session({"--induction-step", "600,600", "--closed-loop-on", "700", "--weights", "0,2,0,0,0",
               "--differential-factor", "0", "--controller", "fast", "--cl-target", "plasma"}));
  ExpectBisBroughtToTarget(result, 290);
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

// Closed loop before the default method's curves exist stays off, and the run goes on; as the
// closed loop asked for never went on, the run fails with the reason.
TEST_F(CliSimulateClosedLoop, SwitchOnWithoutCurvesLeavesClosedLoopOff) {
  const cli_test::CliResult result = RunCli(Session({"--closed-loop-on", "60"}));
  ASSERT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.err.find("peloran-cli simulate: closed loop never went on: at second 60 no "
                            "variable had a usable Hill curve\n"),
            std::string::npos)
      << result.err;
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

// Every rehearsal of the same options writes the same files, byte for byte, whatever the
// machine does meanwhile: the session's threads take their turns in virtual time.
TEST_F(CliSimulateClosedLoop, RepeatedRehearsalsWriteIdenticalFiles) {
  const std::vector<std::vector<std::string>> methods = {
      {"--bayes", "--closed-loop-on", "120"},
      {"--induction-step", "300,300", "--closed-loop-on", "400"}};
  for (const std::vector<std::string>& method : methods) {
    std::string first;
    for (int run = 0; run < 3; ++run) {
      const std::string name = method[0].substr(2) + std::to_string(run);
      const cli_test::CliResult result = RunCli(Session(method, name));
      ASSERT_EQ(result.exitStatus, 0) << result.err;
      const std::string files = SessionFiles(name);
      if (run == 0) {
        first = files;
      } else {
        EXPECT_TRUE(files == first) << method[0] << " run " << run << " differs";
      }
    }
  }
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
