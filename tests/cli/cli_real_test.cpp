#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "files/record_layout.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;

constexpr int kSystemModeColumn = static_cast<int>(record_layout::kSystemModeColumn);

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
  // The first two lines are headings, so at least three are needed for the loop below to check
  // anything.
  ASSERT_GE(lines.size(), 3u);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    // Compared with the C41 of a simulated plasma session, the 0x80 bit stands in place of 0x40;
    // the last digit 1 is the same.
    EXPECT_EQ(cli_test::Columns(lines[i])[kSystemModeColumn], "C81") << lines[i];
  }
}

// Each serial type reaches its driver, the Alaris also through a stored pump type 4: on a line
// that does not exist the driver searches, does not find the pump, and the start fails.
TEST(CliReal, SerialPumpTypesReachTheirDriver) {
  struct Case {
    std::string stored;
    std::vector<std::string> options;
    std::string warning;
  };
  const std::string kWarning = "WARNING! When connected to an infusion pump";
  const std::vector<Case> cases = {
      {"", {"--pump-type", "graseby", "--pump-port", "com1"}, kWarning},
      {"",
       {"--pump-type", "harvard", "--pump-port", "com1", "--syringe", "bd60"},
       "REMARK: the HARVARD pump is NOT APPROVED FOR CLINICAL USE."},
      {"", {"--pump-type", "alaris", "--pump-port", "com1", "--pump-id", "3"}, kWarning},
      {"", {"--pump-type", "fresenius", "--pump-port", "com1", "--pump-id", "2"}, kWarning},
      {"[Serials]\nPumpType=4\nPump=1\nPumpID=3\n", {}, kWarning},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    std::ofstream(dir.File("peloran.ini"))
        << c.stored << "[Ports]\nCom1=" << dir.File("no-such-line") << "\n";
    std::vector<std::string> options = {"--drug", "propofol", "--set",    "8",
                                        "--mode", "plasma",   "--target", "3"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const cli_test::CliResult result = RunCli(RealSession(dir, options));
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
    // The not-found message of every pump begins so.
    EXPECT_NE(result.err.find("Pump not found... Please check "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("cannot be driven"), std::string::npos) << result.err;
  }
}

// `options` are appended to the common command line; `message` need only be a part of what
// standard error holds.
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
        BadDevice{{"--eeg-type", "a2000", "--eeg-file", "case.asp"},
                  "--eeg-file is read with --eeg-type a2000-file only"},
        BadDevice{{"--eeg-type", "a2000-file", "--eeg-port", "com2"},
                  "--eeg-port is not read with --eeg-type a2000-file: the replay uses no line"},
        BadDevice{{"--pump-parity", "mark"}, "--pump-parity 'mark' is not one of"},
        BadDevice{{"--fast"}, "unknown option '--fast'"},
        BadDevice{{"--mode", "closed-loop", "--eeg-type", "a2000"},
                  "--mode closed-loop steers on the EEG monitor's BIS: give its line"},
        BadDevice{{"--bayes"}, "--bayes needs --mode closed-loop"},
        BadDevice{{"--mode", "closed-loop", "--eeg-port", "com2", "--virtual-patient", "typical"},
                  "unknown option '--virtual-patient'"},
        BadDevice{{"--pump-type", "graseby", "--pump-port", "off"},
                  "the pump type graseby needs its line: give --pump-port com1-com8"},
        BadDevice{{"--pump-type", "alaris", "--pump-id", "3"},
                  "the pump type alaris needs its line"},
        BadDevice{{"--purge", "maybe"}, "--purge 'maybe' is not one of no, yes"},
        BadDevice{{"--purge"}, "option '--purge' needs a value (yes|no)"},
        BadDevice{{"--purge=no", "--purge", "yes"}, "option '--purge' given twice"},
        BadDevice{{"--syringe-volume", "0"}, "--syringe-volume 0 is outside 0.1 to 95 ml"},
        BadDevice{{"--syringe-volume=96"}, "--syringe-volume 96 is outside 0.1 to 95 ml"},
        BadDevice{{"--syringe-volume", "full"}, "--syringe-volume 'full' is not a number"}));

// The pump's dialog answers are listed with the lines they belong to.
TEST(CliReal, HelpNamesThePumpDialogAnswers) {
  const cli_test::CliResult result = RunCli({"real", "--help"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const char* option :
       {"--pump-type", "--pump-port", "--pump-parity", "--pump-rtscts", "--pump-id", "--syringe ",
        "--alaris-ascii", "--purge", "--syringe-volume"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

// The closed-loop options of a Real session are those of the rehearsal, less the virtual
// patient: the patient is at the other end of the monitor's line.
TEST(CliReal, HelpNamesTheClosedLoopOptionsButNoVirtualPatient) {
  const cli_test::CliResult result = RunCli({"real", "--help"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const char* option :
       {"--bayes", "--bis-target", "--scenario", "--measured-mean", "--induction-step",
        "--closed-loop-on", "--weights", "--differential-factor", "--controller", "--cl-target"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(result.out.find("--virtual-patient"), std::string::npos);
}

}  // namespace
