// The syringe contents of a session: --infusate changes the dose a volume carries, the PK
// report records it, a calculation of the recording uses it, and implausible contents are
// refused before anything runs.
#include <gtest/gtest.h>

#include <algorithm>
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

constexpr std::size_t kPlasmaColumn = record_layout::IndexOf("PlasmaConcentration");
constexpr std::size_t kVolumeColumn = record_layout::IndexOf("VolumeInfused");

class CliInfusate : public testing::Test {
 protected:
  // Ten minutes of Marsh propofol for a 70 kg man, into the temporary folder.
  std::vector<std::string> Session(const std::string& name,
                                   const std::vector<std::string>& more) const {
    std::vector<std::string> arguments = {"simulate", "--drug",     "propofol",
                                          "--set",    "8",          "--weight",
                                          "70",       "--height",   "170",
                                          "--age",    "40",         "--duration",
                                          "600",      "--yes",      "--fast",
                                          "--out",    Folder(),     "--name",
                                          name,       "--settings", cli_test::SettingsFileIn(dir_)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }
  std::string Folder() const { return dir_.path().string(); }
  std::vector<std::string> LastPumpLine(const std::string& name) const {
    const std::vector<std::string> lines = cli_test::ReadCheckedLines(dir_.File(name + ".plr"));
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (line->starts_with("Pump,")) {
        return Columns(*line);
      }
    }
    return {};
  }
  std::vector<std::string> Report(const std::string& name) const {
    return cli_test::ReadCheckedLines(dir_.File(name + ".pk"));
  }

  testing_support::TempDir dir_;
};

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// 120 ml/h for 600 s is 20 ml whatever the syringe holds: 200 mg of 1 % propofol, 400 mg of
// 2 %. The model receives twice the drug and, being linear, shows twice the concentration.
TEST_F(CliInfusate, AManualRateGivesTheDoseOfTheSyringeItRunsFrom) {
  const std::vector<std::string> manual = {"--mode", "manual", "--manual-rate", "120"};
  const cli_test::CliResult standard = RunCli(Session("ten", manual));
  std::vector<std::string> twice = manual;
  twice.insert(twice.end(), {"--infusate", "20"});
  const cli_test::CliResult strong = RunCli(Session("twenty", twice));
  ASSERT_EQ(standard.exitStatus, 0) << standard.err;
  ASSERT_EQ(strong.exitStatus, 0) << strong.err;
  EXPECT_EQ(SummaryValue(standard.out, "Total volume: "), 20.0);
  EXPECT_EQ(SummaryValue(strong.out, "Total volume: "), 20.0);
  EXPECT_EQ(SummaryValue(standard.out, "Total amount: "), 200.0);
  EXPECT_EQ(SummaryValue(strong.out, "Total amount: "), 400.0);
  const double plasma = std::stod(LastPumpLine("ten").at(kPlasmaColumn));
  EXPECT_NEAR(std::stod(LastPumpLine("twenty").at(kPlasmaColumn)), 2 * plasma, 0.011);
  EXPECT_EQ(standard.out.find("\ninfusate: "), std::string::npos) << standard.out;
  EXPECT_NE(
      strong.out.find("\nparameter set: 8, Marsh (same as Diprifusor) (option --set)\ninfusate: 20 "
                      "mg/ml (option --infusate)\npatient: "),
      std::string::npos)
      << strong.out;
  EXPECT_TRUE(HasLine(Report("ten"), "Infusate   10.000000 mg/ml"));
  EXPECT_TRUE(HasLine(Report("twenty"), "Infusate   20.000000 mg/ml"));
}

// Steering a target, the model asks for the same amount of drug; from a 2 % syringe the pump
// runs half the volume. (A target of 2 ug/ml keeps the first rates below the pump's 1200 ml/h,
// which would otherwise hold back more of the 1 % syringe's dose.)
TEST_F(CliInfusate, ASteeredTargetTakesHalfTheVolumeFromATwoPercentSyringe) {
  const std::vector<std::string> plasma = {"--mode", "plasma", "--target", "2"};
  std::vector<std::string> twice = plasma;
  twice.insert(twice.end(), {"--infusate", "20"});
  const cli_test::CliResult standard = RunCli(Session("ten", plasma));
  const cli_test::CliResult strong = RunCli(Session("twenty", twice));
  ASSERT_EQ(standard.exitStatus, 0) << standard.err;
  ASSERT_EQ(strong.exitStatus, 0) << strong.err;
  const double volume = SummaryValue(standard.out, "Total volume: ");
  ASSERT_GT(volume, 5.0);
  EXPECT_NEAR(SummaryValue(strong.out, "Total volume: "), volume / 2, 0.006);
  EXPECT_NEAR(SummaryValue(strong.out, "Total amount: "),
              SummaryValue(standard.out, "Total amount: "), 0.011);
  EXPECT_NEAR(SummaryValue(strong.out, "Final plasma concentration: "), 2.0, 0.005);
}

TEST_F(CliInfusate, ACalculationUsesTheRecordedSyringe) {
  ASSERT_EQ(RunCli(Session("rec", {"--mode", "manual", "--manual-rate", "120", "--infusate", "20"}))
                .exitStatus,
            0);
  const std::vector<std::string> calculate = {
      "calculate",  dir_.File("rec.plr"),          "--out", Folder(), "--yes", "--fast",
      "--settings", cli_test::SettingsFileIn(dir_)};
  std::vector<std::string> same = calculate;
  same.insert(same.end(), {"--name", "recalc", "--mode", "manual"});
  const cli_test::CliResult result = RunCli(same);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("\ninfusate: 20 mg/ml (the recording's PK report)\n"),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(HasLine(Report("recalc"), "Infusate   20.000000 mg/ml"));
  EXPECT_EQ(LastPumpLine("recalc").at(kVolumeColumn), LastPumpLine("rec").at(kVolumeColumn));
  EXPECT_EQ(LastPumpLine("recalc").at(kPlasmaColumn), LastPumpLine("rec").at(kPlasmaColumn));

  std::vector<std::string> other = calculate;
  other.insert(other.end(), {"--name", "other", "--mode", "manual", "--infusate", "10"});
  const cli_test::CliResult refused = RunCli(other);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.err.find("--infusate 10 contradicts the recording, whose PK report gives a "
                             "syringe of 20 per ml; --override-drug calculates with another "
                             "model"),
            std::string::npos)
      << refused.err;

  other.push_back("--override-drug");
  const cli_test::CliResult overridden = RunCli(other);
  ASSERT_EQ(overridden.exitStatus, 0) << overridden.err;
  EXPECT_TRUE(HasLine(Report("other"), "Infusate   10.000000 mg/ml"));
  EXPECT_TRUE(HasLine(Report("other"), "Recorded infusate: 20.000000 per ml"));

  // Another drug does not inherit the recorded syringe: it gets its own default.
  std::vector<std::string> drug = calculate;
  drug.insert(drug.end(),
              {"--name", "drug", "--mode", "manual", "--drug", "fentanyl", "--override-drug"});
  const cli_test::CliResult fentanyl = RunCli(drug);
  ASSERT_EQ(fentanyl.exitStatus, 0) << fentanyl.err;
  EXPECT_TRUE(HasLine(Report("drug"), "Infusate   50.000000 ug/ml"));  // fentanyl's default
  EXPECT_TRUE(HasLine(Report("drug"), "Recorded infusate: 20.000000 per ml"));
}

TEST_F(CliInfusate, ImplausibleSyringeContentsAreRefused) {
  const struct {
    std::string value;
    std::string message;
  } cases[] = {
      {"0",
       "peloran-cli simulate: --infusate 0 is not above 0 (the syringe's drug amount per "
       "ml)\n"},
      {"-10", "peloran-cli simulate: --infusate -10 is not above 0"},
      {"ten", "peloran-cli simulate: --infusate 'ten' is not a number"},
      {"100",
       "peloran-cli simulate: Please enter an infusate concentration above 0 and at most "
       "20 mg/ml for Propofol (propofol 2 % emulsion, 20 mg/ml); 100 mg/ml is refused\n"},
  };
  for (const auto& c : cases) {
    const cli_test::CliResult result =
        RunCli(Session("refused", {"--mode", "plasma", "--target", "4", "--infusate", c.value}));
    EXPECT_EQ(result.exitStatus, 2) << c.value;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("refused.plr"))) << c.value;
  }
}

// The summary's decrement lines: the context-sensitive half-time and the times to fall to the
// given value, else to propofol's awakening concentration.
TEST_F(CliInfusate, TheSummaryGivesTheDecrementTimes) {
  const cli_test::CliResult awakening =
      RunCli(Session("awake", {"--mode", "plasma", "--target", "4"}));
  ASSERT_EQ(awakening.exitStatus, 0) << awakening.err;
  EXPECT_NE(awakening.out.find("\nDecrement to 1.07 ug/ml (awakening: Shafer, Doze, Shafer, "
                               "White, Anesthesiology 1988;69:348-56): plasma "),
            std::string::npos)
      << awakening.out;
  const double halfTime = SummaryValue(awakening.out, "Context-sensitive half-time: ");
  EXPECT_GT(halfTime, 1.0);
  const cli_test::CliResult given =
      RunCli(Session("given", {"--mode", "plasma", "--target", "4", "--decrement-to", "2"}));
  ASSERT_EQ(given.exitStatus, 0) << given.err;
  EXPECT_NE(given.out.find("\nDecrement to 2 ug/ml (--decrement-to): plasma "), std::string::npos)
      << given.out;
  // Falling to half of the 4 ug/ml at the stop is the half-time itself.
  const std::size_t at = given.out.find("(--decrement-to): plasma ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(given.out.substr(at + 25)), halfTime, 0.051);
}

}  // namespace
