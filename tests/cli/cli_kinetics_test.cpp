#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "pk/hill_parameters.h"
#include "pk/pk_model.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;

// After the command name, options and values alternate; Replacing relies on each value directly
// following its option. Any option added here would also make a With case that appends it fail as
// given twice.
const std::vector<std::string> kMarsh70 = {"kinetics", "--drug",   "Propofol", "--set",
                                           "8",        "--weight", "70",       "--height",
                                           "175",      "--age",    "40"};

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  // The list is taken by value, so the shared constant it was copied from stays unchanged.
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The arguments of kMarsh70 with the value of `option` replaced.
std::vector<std::string> Replacing(const std::string& option, const std::string& value) {
  std::vector<std::string> arguments = kMarsh70;
  // Stopping one short of the end keeps the write to i + 1 inside the list. An option that is not
  // in kMarsh70 changes nothing, so a test using one would run the unchanged command.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == option) {
      arguments[i + 1] = value;
    }
  }
  return arguments;
}

TEST(CliKinetics, MarshPropofolPrintsTheKinetics) {
  // Stops early with a clear cause when the program has not been built, instead of a puzzling exit
  // status.
  ASSERT_TRUE(std::filesystem::exists(PELORAN_CLI_PATH));
  const cli_test::CliResult result = RunCli(kMarsh70);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // The volume follows from the weight: 0.228 l/kg x 70 kg = 15.96 l. Lean body mass uses the male
  // formula, as --female is not given: 1.10 x 70 - 128 x (70 / 175)^2 = 56.52 kg.
  EXPECT_EQ(result.out.rfind("Vc  = 15.9600 liters       k10 = 0.1190 / minute\n"
                             "k12 = 0.1120 / minute     k13 = 0.0419 / minute\n"
                             "k21 = 0.0550 / minute     k31 = 0.0033 / minute\n"
                             "Ke0 = 0.2500 / minute\n"
                             "Lean body mass 56.52 kg   body surface area = 1.85 m^2\n",
                             0),
            0u)
      << result.out;
  EXPECT_NE(result.out.find("ke0 = 0.250000 / minute\n"), std::string::npos);
  // For these only the labels are checked, not the values.
  EXPECT_NE(result.out.find("lambda1 = "), std::string::npos);
  EXPECT_NE(result.out.find("e_coef[4] = "), std::string::npos);
  EXPECT_NE(result.out.find("peak time = "), std::string::npos);
  EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST(CliKinetics, DrugByIndexOrAnyCaseGivesTheSameResult) {
  // An empty result from a failed run could not pass unnoticed, since each run below must also end
  // with status 0.
  const std::string expected = RunCli(kMarsh70).out;
  for (const std::string drug : {"7", "PROPOFOL", "propofol"}) {
    const cli_test::CliResult result = RunCli(Replacing("--drug", drug));
    EXPECT_EQ(result.exitStatus, 0) << drug;
    EXPECT_EQ(result.out, expected) << drug;
  }
}

// Each case changes one thing in a valid command, or leaves one out, so the message can be traced
// to it. Limits are tried just outside the range, such as 201 and 2.9 for a weight of 3 to 200 kg.
// "nan" has a case of its own because common number parsers accept it, and it compares false with
// both limits.
TEST(CliKinetics, BadUsageEndsWithStatusTwo) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {Replacing("--drug", "Aspirin"), "unknown drug 'Aspirin'"},
      {Replacing("--drug", "20"), "unknown drug '20'"},
      {Replacing("--set", "12"), "has no set 12"},
      {Replacing("--set", "-1"), "has no set -1"},
      {Replacing("--set", "one"), "--set 'one' is not a whole number"},
      {Replacing("--weight", "201"), "--weight 201 is outside 3 to 200 kg"},
      {Replacing("--weight", "2.9"), "--weight"},
      {Replacing("--weight", "seventy"), "is not a number"},
      {Replacing("--weight", "70kg"), "is not a number"},
      {Replacing("--weight", "nan"), "is not a number"},
      {Replacing("--height", "49"), "--height 49 is outside 50 to 250 cm"},
      {Replacing("--height", "251"), "--height"},
      {Replacing("--height", "175.5"), "is not a whole number"},
      {Replacing("--age", "0"), "--age 0 is outside 1 to 120 years"},
      {Replacing("--age", "121"), "--age"},
      {With(kMarsh70, {"--infusate", "5001"}), "--infusate"},
      {With(kMarsh70, {"--colour", "red"}), "unknown option '--colour'"},
      {With(kMarsh70, {"--weight", "71"}), "given twice"},
      {With(kMarsh70, {"--report"}), "needs a value"},
      {With(kMarsh70, {"--report="}), "--report needs a base path"},
      {With(kMarsh70, {"--kin", "x.kin"}), "external drug"},
      {With(kMarsh70, {"extra"}), "unexpected argument"},
      {{"kinetics", "--drug", "Propofol", "--set", "8", "--weight", "70", "--height", "175"},
       "--age is required"},
      {{"kinetics", "--drug", "external", "--set", "0", "--weight", "70", "--height", "175",
        "--age", "40"},
       "needs --kin"},
      {{"kinetics", "--drug", "19", "--set", "0", "--weight", "70", "--height", "175", "--age",
        "40", "--kin", "/no/such/file.kin"},
       "cannot read the kinetic file"},
  };
  for (const auto& c : cases) {
    const cli_test::CliResult result = RunCli(c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << c.message;
  }
}

// Reads the report back through the model's own reader, so writer and reader have to agree. The
// base path contains a blank and has no extension; the program adds ".pk".
TEST(CliKinetics, ReportIsWrittenAsASessionStartWrites) {
  testing_support::TempDir dir;
  const std::string base = dir.File("case 1");
  const cli_test::CliResult result = RunCli(
      With(kMarsh70, {"--report", base, "--female", "--subject", "Anna", "--operator", "Dr B"}));
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  CPkModel model;
  ClosedLoopTables tables;
  ASSERT_EQ(model.ReadReport(base, tables), 0);
  EXPECT_STREQ(model.subject, "Anna");
  EXPECT_EQ(model.female, 1);
  EXPECT_EQ(model.drug, 7);
  EXPECT_EQ(model.pkSet, 8);
  EXPECT_STREQ(model.setLabel, "Marsh");
  // The operator is looked for in the report's text, not in the model that was read back.
  EXPECT_NE(testing_support::ReadFileBytes(base + ".pk").find("User:      Dr B\t"),
            std::string::npos);
}

TEST(CliKinetics, AnExistingReportIsReplacedOnlyWithOverwrite) {
  testing_support::TempDir dir;
  const std::string base = dir.File("case");
  testing_support::WriteFileBytes(base + ".pk", "the recording's own report\n");
  const cli_test::CliResult refused = RunCli(With(kMarsh70, {"--report", base}));
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.err.find(base + ".pk exists (--overwrite replaces it)"), std::string::npos)
      << refused.err;
  EXPECT_TRUE(refused.out.empty());
  EXPECT_EQ(testing_support::ReadFileBytes(base + ".pk"), "the recording's own report\n");

  ASSERT_EQ(RunCli(With(kMarsh70, {"--report", base, "--overwrite"})).exitStatus, 0);
  CPkModel model;
  ClosedLoopTables tables;
  EXPECT_EQ(model.ReadReport(base, tables), 0);
  EXPECT_EQ(model.pkSet, 8);
}

// The arguments are valid and only the writing fails, as the folder does not exist, hence status 1
// and not 2.
TEST(CliKinetics, ReportThatCannotBeWrittenFailsTheCommand) {
  testing_support::TempDir dir;
  const cli_test::CliResult result =
      RunCli(With(kMarsh70, {"--report", dir.File("missing/folder/case")}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("could not be written"), std::string::npos) << result.err;
}

// The set exists, so this is not a usage error; the model itself rejects the numbers.
TEST(CliKinetics, SetTheModelCannotUseFailsWithStatusOne) {
  // Thiopental "Human 2" has a zero volume and zero rate constants.
  const cli_test::CliResult result = RunCli({"kinetics", "--drug", "Thiopental", "--set", "1",
                                             "--weight", "70", "--height", "175", "--age", "40"});
  EXPECT_EQ(result.exitStatus, 1) << result.out;
  EXPECT_NE(result.err.find("cannot be used"), std::string::npos) << result.err;
}

// Covers both a usable kinetic file and one that ends too early.
TEST(CliKinetics, ExternalDrugTakesItsKineticsFromTheFile) {
  testing_support::TempDir dir;
  const std::string kin = dir.File("drug.kin");
  testing_support::WriteFileBytes(kin,
                                  "mydrug\nLabel\nfree text\n1\n1\n1\n10\n8\n2\n1\n0.2\n"
                                  "0.1\n0.2\n0.05\n0.06\n0.004\n0.3\n");
  const std::vector<std::string> external = {"kinetics", "--drug",   "external", "--set",
                                             "0",        "--weight", "70",       "--height",
                                             "175",      "--age",    "40",       "--kin"};
  const cli_test::CliResult result = RunCli(With(external, {kin}));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // The file's 0.2 is multiplied by the weight, 0.2 x 70 kg = 14 l, while the 0.1 on the next line
  // is printed unscaled as k10.
  EXPECT_EQ(result.out.rfind("Vc  = 14.0000 liters       k10 = 0.1000 / minute\n", 0), 0u)
      << result.out;

  const std::string invalid = dir.File("bad.kin");
  // Only the first two lines are present, so the file can be opened but not used. That counts as a
  // bad argument, status 2, like a file that cannot be read.
  testing_support::WriteFileBytes(invalid, "mydrug\nLabel\n");
  const cli_test::CliResult refused = RunCli(With(external, {invalid}));
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.err.find("is not valid"), std::string::npos) << refused.err;
  EXPECT_TRUE(refused.out.empty());
}

TEST(CliKinetics, PatientOutsideTheStudiedPopulationIsRefusedWithTheReason) {
  const std::vector<std::string> obese = {"kinetics", "--drug", "remifentanil", "--set", "0",
                                          "--weight", "200",    "--height",     "150",   "--age",
                                          "40"};
  const std::vector<std::string> smallChild = {"kinetics", "--drug",   "propofol", "--set",
                                               "3",        "--weight", "12",       "--height",
                                               "85",       "--age",    "2"};
  const struct {
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {obese,
       "peloran-cli kinetics: refused: Remifentanil, set \"Minto/Schnider\": the body mass index "
       "of 88.9 kg/m^2 lies past 43.0 kg/m^2, the maximum of the James lean-body-mass formula "
       "for a man"},
      {smallChild,
       "peloran-cli kinetics: refused: Propofol, set \"Peds, age adjusted model\": the age of 2 "
       "years is outside the studied range of 3 to 11 years"},
  };
  for (const auto& c : cases) {
    const cli_test::CliResult refused = RunCli(c.arguments);
    EXPECT_EQ(refused.exitStatus, 1) << refused.err;
    EXPECT_EQ(refused.err.rfind(c.reason, 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("--outside-population goes on all the same\n"), std::string::npos);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
  }

  // The researcher knows: the model is computed, stderr and the PK report say the rail was
  // passed.
  testing_support::TempDir dir;
  const cli_test::CliResult passed =
      RunCli(With(smallChild, {"--outside-population", "--report", dir.File("child")}));
  EXPECT_EQ(passed.exitStatus, 0) << passed.err;
  EXPECT_NE(passed.out.find("k21 = 15.4000 / minute"), std::string::npos) << passed.out;
  EXPECT_EQ(passed.err.rfind("peloran-cli kinetics: outside the studied population, going on as "
                             "--outside-population asks: Propofol, set \"Peds, age adjusted "
                             "model\": the age of 2 years",
                             0),
            0u)
      << passed.err;
  EXPECT_NE(testing_support::ReadFileBytes(dir.File("child.pk"))
                .find("Outside the studied population, passed by the user: Propofol, set"),
            std::string::npos);
}

TEST(CliKinetics, KineticFileWithAUnitSlipIsRefused) {
  testing_support::TempDir dir;
  const std::string kin = dir.File("slip.kin");
  // Vc 228 litres per kg (line 6 says per kg) where 0.228 is meant.
  testing_support::WriteFileBytes(kin,
                                  "mydrug\nLabel\nfree text\n1\n1\n1\n10\n8\n2\n1\n228\n"
                                  "0.1\n0.2\n0.05\n0.06\n0.004\n0.3\n");
  const cli_test::CliResult refused =
      RunCli({"kinetics", "--drug", "external", "--set", "0", "--weight", "70", "--height", "175",
              "--age", "40", "--kin", kin});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("Vc of 228 litres per kg (line 11) is outside the plausible 0.01 "
                             "to 5 litres per kg"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(refused.out.empty());
}

// Help succeeds without the options that are otherwise required.
TEST(CliKinetics, HelpGoesToStandardOutput) {
  const cli_test::CliResult result = RunCli({"kinetics", "--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out.rfind("usage: peloran-cli kinetics", 0), 0u);
  EXPECT_NE(result.out.find("--weight KG"), std::string::npos);
  EXPECT_TRUE(result.err.empty());
}

}  // namespace

namespace {

// Holding a target: the amount that keeps Marsh propofol at 4 ug/ml for an hour is, by the
// continuous formula, Vc C (1 + k10 T + k12/k21 (1 - exp(-k21 T)) + k13/k31 (1 - exp(-k31 T)))
// = 15.96 * 4 * (1 + 7.14 + 1.96126 + 2.28077) = 790.5 mg; steps of 10 s that meet the target
// at each step's end come within 0.2 % of it. The syringe decides the volume only.
TEST(CliKineticsDecrement, AHeldTargetGivesItsDoseAndTheDecrementTimes) {
  const cli_test::CliResult standard = RunCli(With(kMarsh70, {"--target", "4"}));
  const cli_test::CliResult strong = RunCli(With(kMarsh70, {"--target", "4", "--infusate", "20"}));
  ASSERT_EQ(standard.exitStatus, 0) << standard.err;
  ASSERT_EQ(strong.exitStatus, 0) << strong.err;
  const std::string held = "held 60 min at a plasma target of 4 ug/ml: ";
  const std::size_t at = standard.out.find(held);
  ASSERT_NE(at, std::string::npos) << standard.out;
  const double amount = std::stod(standard.out.substr(at + held.size()));
  EXPECT_NEAR(amount,
              15.96 * 4 *
                  (1 + 0.119 * 60 + 0.112 / 0.055 * (1 - std::exp(-0.055 * 60)) +
                   0.0419 / 0.0033 * (1 - std::exp(-0.0033 * 60))),
              0.002 * amount);
  char volumes[160];
  std::snprintf(volumes, sizeof volumes, "%.2f mg, %.2f ml of 10 mg/ml\n", amount, amount / 10);
  EXPECT_NE(standard.out.find(volumes), std::string::npos) << standard.out;
  std::snprintf(volumes, sizeof volumes, "%.2f mg, %.2f ml of 20 mg/ml\n", amount, amount / 20);
  EXPECT_NE(strong.out.find(volumes), std::string::npos) << strong.out;
  EXPECT_NE(standard.out.find("\nContext-sensitive half-time: "), std::string::npos);
  EXPECT_NE(standard.out.find("ug/ml to 2 ug/ml\nDecrement to 1.07 ug/ml (awakening: Shafer, "
                              "Doze, Shafer, White, Anesthesiology 1988;69:348-56): plasma "),
            std::string::npos)
      << standard.out;

  // Falling to half of the held 4 ug/ml is the context-sensitive half-time.
  const cli_test::CliResult half =
      RunCli(With(kMarsh70, {"--target", "4", "--decrement-to", "2", "--mode", "effect"}));
  ASSERT_EQ(half.exitStatus, 0) << half.err;
  EXPECT_NE(half.out.find("held 60 min at an effect-site target of 4 ug/ml: "), std::string::npos)
      << half.out;
  const double halfTime = cli_test::SummaryValue(half.out, "Context-sensitive half-time: ");
  EXPECT_NEAR(cli_test::SummaryValue(half.out, "(--decrement-to): plasma "), halfTime, 0.051);
}

TEST(CliKineticsDecrement, TheHeldTargetsOptionsAreChecked) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {With(kMarsh70, {"--decrement-to", "1"}),
       "--decrement-to needs --target, the concentration held before the stop"},
      {With(kMarsh70, {"--hold", "30"}), "--hold needs --target"},
      {With(kMarsh70, {"--target", "4", "--mode", "closed-loop"}),
       "--mode 'closed-loop' is not plasma or effect"},
      {With(kMarsh70, {"--target", "0"}), "--target 0 is not above 0"},
      {With(kMarsh70, {"--target", "31"}),
       "--target 31 is above the drug's highest target, 30 "
       "ug/ml"},
      {With(kMarsh70, {"--target", "4", "--hold", "0"}), "--hold 0 is outside 1 to 1440 minutes"},
      {With(kMarsh70, {"--target", "4", "--decrement-to", "0"}),
       "--decrement-to 0 is not above 0 (a concentration to fall to)"},
      {With(kMarsh70, {"--infusate", "0"}), "--infusate 0 is not above 0"},
      {With(kMarsh70, {"--infusate", "21"}),
       "--infusate: Please enter an infusate concentration above 0 and at most 20 mg/ml for "
       "Propofol (propofol 2 % emulsion, 20 mg/ml); 21 mg/ml is refused"},
  };
  for (const auto& c : cases) {
    const cli_test::CliResult result = RunCli(c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << c.message;
  }
}

// Ketamine states no awakening concentration: the half-time is given, the decrement asks for
// its value.
TEST(CliKineticsDecrement, ADrugWithoutAwakeningConcentrationAsksForOne) {
  const cli_test::CliResult result =
      RunCli({"kinetics", "--drug", "ketamine", "--set", "0", "--weight", "70", "--height", "175",
              "--age", "40", "--target", "1"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("Decrement: the catalogue states no awakening concentration for "
                            "Ketamine; --decrement-to gives the value to fall to\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Context-sensitive half-time: "), std::string::npos);
}

}  // namespace
