#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "files/record_layout.h"
#include "files/session_data_file.h"
#include "platform/version.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::Columns;
using cli_test::RunCli;
using cli_test::SummaryValue;

constexpr std::size_t kTimeColumn = record_layout::kTimeColumn;
constexpr std::size_t kPlasmaTargetColumn = record_layout::kPlasmaTargetColumn;
constexpr std::size_t kEffectTargetColumn = record_layout::kEffectTargetColumn;
constexpr std::size_t kSystemModeColumn = record_layout::kSystemModeColumn;
// Columns 0 to 46.
constexpr int kColumnCount = 47;

class CliSimulate : public testing::Test {
 protected:
  // A 10-minute Marsh propofol session steering the plasma to 4 ug/ml, into the temporary
  // folder, with a settings file of its own (empty yet), so the user's settings play no part.
  std::vector<std::string> Session(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> arguments = {"simulate",   "--drug",
                                          "propofol",   "--set",
                                          "8",          "--weight",
                                          "70",         "--height",
                                          "170",        "--age",
                                          "40",         "--mode",
                                          "plasma",     "--target",
                                          "4",          "--duration",
                                          "600",        "--store-interval",
                                          "5",          "--yes",
                                          "--out",      dir_.path().string(),
                                          "--name",     "case",
                                          "--settings", SettingsFile()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }
  std::string SettingsFile() const { return cli_test::SettingsFileIn(dir_); }
  std::string Base() const { return dir_.File("case"); }
  std::vector<std::string> DataLines() const {
    std::vector<std::string> lines = cli_test::ReadCheckedLines(Base() + ".plr");
    return lines.size() >= 2 ? std::vector<std::string>(lines.begin() + 2, lines.end()) : lines;
  }
  std::vector<int> DataLineTimes() const {
    std::vector<int> times;
    for (const std::string& line : DataLines()) {
      times.push_back(std::stoi(Columns(line).at(kTimeColumn)));
    }
    return times;
  }

  testing_support::TempDir dir_;
};

// The periodic line is due when the time is past the last store plus the interval, and every
// infusion step (each 10 s) stores a line and restarts the interval: 0, 6, 10, 16, ... In fast
// mode the clock jumps from one infusion step to the next, so only the steps store.
std::vector<int> ExpectedTimes(bool fast) {
  // Gives 61 times for the fast pace (0, 10, ... 600) and 121 for virtual time, which adds 6, 16,
  // ... 596.
  std::vector<int> times;
  for (int step = 0; step <= 600; step += 10) {
    times.push_back(step);
    // With an interval of 5, a line stored at second 10 makes the next one due once the time is
    // past 15, at 16. The step at 20 then stores before another periodic line is due. No line
    // follows 600, where the session ends.
    if (!fast && step < 600) {
      times.push_back(step + 6);
    }
  }
  return times;
}

TEST_F(CliSimulate, TenMinutePlasmaSessionWritesCheckedFilesInBothPaces) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "virtual time");
    const cli_test::CliResult result =
        RunCli(Session(fast ? std::vector<std::string>{"--fast", "--overwrite"}
                            : std::vector<std::string>{"--overwrite"}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const char* extension : {".plr", ".err", ".pk"}) {
      EXPECT_TRUE(std::filesystem::exists(Base() + extension)) << extension;
    }
    const std::vector<std::string> lines = cli_test::ReadCheckedLines(Base() + ".plr");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(kVersionText) + std::string(CSessionDataFile::kColumnNames));
    EXPECT_EQ(lines[1], CSessionDataFile::kUnitsLine);
    // Every line on disk, the checksummed-file header line included, passes the checksum.
    EXPECT_EQ(cli_test::CountLinesOnDisk(Base() + ".plr"), lines.size() + 1);

    EXPECT_EQ(DataLineTimes(), ExpectedTimes(fast));
    for (const std::string& line : DataLines()) {
      const std::vector<std::string> columns = Columns(line);
      ASSERT_EQ(columns.size(), static_cast<std::size_t>(kColumnCount)) << line;
      EXPECT_EQ(columns[record_layout::kKindColumn], "Pump");
      EXPECT_EQ(columns[kPlasmaTargetColumn], " 4.00");
      EXPECT_EQ(columns[kEffectTargetColumn], "");
      EXPECT_EQ(columns[kSystemModeColumn], "C41");
    }
    EXPECT_NEAR(SummaryValue(result.out, "Final plasma concentration: "), 4.0, 0.01);
    EXPECT_EQ(SummaryValue(result.out, "Data lines written: "),
              static_cast<double>(ExpectedTimes(fast).size()));
  }
}

// The new target is the target of the very second the schedule names, fast or not.
TEST_F(CliSimulate, ScheduledTargetTakesEffectAtItsSecond) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "virtual time");
    // Second 300 falls on the ten-second grid of the infusion steps and 455 does not, so fast mode
    // has to stop between 450 and 460 for it.
    std::vector<std::string> more = {"--schedule", "300:2,455:3", "--overwrite"};
    if (fast) {
      more.push_back("--fast");
    }
    const cli_test::CliResult result = RunCli(Session(more));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const std::string& line : DataLines()) {
      const std::vector<std::string> columns = Columns(line);
      const int time = std::stoi(columns[kTimeColumn]);
      // The bounds are strict: a line at second 300 must already show 2.00 and one at 455 already
      // 3.00, while 450 still shows 2.00.
      const char* target = time < 300 ? " 4.00" : (time < 455 ? " 2.00" : " 3.00");
      EXPECT_EQ(columns[kPlasmaTargetColumn], target) << line;
    }
    const std::vector<int> times = DataLineTimes();
    // The infusion step of the scheduled second stores its line there.
    EXPECT_NE(std::find(times.begin(), times.end(), 455), times.end());
    EXPECT_NEAR(SummaryValue(result.out, "Final plasma concentration: "), 3.0, 0.01);
  }
}

// Virtual time stands still until Start and then moves only with the control loop, so a run
// does not depend on how quickly the machine answers: the same options write the same file.
TEST_F(CliSimulate, TheSameOptionsWriteTheSameFile) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "virtual time");
    // Neither 125 nor 333 is a multiple of ten, so the comparison also covers infusion steps that
    // the schedule moves off the grid.
    std::vector<std::string> more = {"--schedule", "125:2,333:5", "--overwrite"};
    if (fast) {
      more.push_back("--fast");
    }
    ASSERT_EQ(RunCli(Session(more)).exitStatus, 0);
    // The second run writes to the same path, so the first recording must be read into memory
    // before it starts.
    const std::string first = testing_support::ReadFileBytes(Base() + ".plr");
    ASSERT_EQ(RunCli(Session(more)).exitStatus, 0);
    EXPECT_EQ(testing_support::ReadFileBytes(Base() + ".plr"), first);
  }
}

TEST_F(CliSimulate, EffectSiteSteeringFillsTheEffectTargetColumn) {
  std::vector<std::string> arguments = Session({"--fast"});
  // Looks for the option and overwrites the word after it. The bound i + 1 keeps that word inside
  // the list.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--mode") {
      arguments[i + 1] = "effect";
    }
  }
  const cli_test::CliResult result = RunCli(arguments);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const std::string& line : DataLines()) {
    const std::vector<std::string> columns = Columns(line);
    // The mirror image of a plasma session: here the plasma column is empty, and the state word
    // ends in 2 instead of 1.
    EXPECT_EQ(columns[kPlasmaTargetColumn], "");
    EXPECT_EQ(columns[kEffectTargetColumn], " 4.00");
    EXPECT_EQ(columns[kSystemModeColumn], "C42");
  }
  EXPECT_NEAR(SummaryValue(result.out, "Final effect-site concentration: "), 4.0, 0.05);
}

// The bolus runs at the pump's full rate in place of the manual rate: 1200 ml/h for the first
// step (3.33 ml), then 1.67 ml of bolus and 0.33 ml at 120 ml/h in the second; then 120 ml/h
// for the remaining 580 s (19.33 ml): 24.67 ml of 10 mg/ml propofol.
TEST_F(CliSimulate, ManualRateAndBolusAreDelivered) {
  std::vector<std::string> arguments = Session({"--manual-rate", "120", "--bolus", "5", "--fast"});
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--mode") {
      arguments[i + 1] = "manual";
    }
  }
  // Manual mode steers no target.
  arguments.erase(std::find(arguments.begin(), arguments.end(), "--target"),
                  std::find(arguments.begin(), arguments.end(), "--target") + 2);
  const cli_test::CliResult result = RunCli(arguments);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NEAR(SummaryValue(result.out, "Total volume: "), 24.67, 0.01);
  EXPECT_NEAR(SummaryValue(result.out, "Total amount: "), 246.7, 0.1);
  EXPECT_EQ(Columns(DataLines().back())[kSystemModeColumn], "C43");
}

TEST_F(CliSimulate, WithoutYesTheTermsAreAskedAndNoAnswerDeclines) {
  std::vector<std::string> arguments = Session();
  // Session puts --yes into every command line, so find always meets it; erase must not be given
  // end().
  arguments.erase(std::find(arguments.begin(), arguments.end(), "--yes"));
  // RunCli connects standard input to /dev/null, so the question gets no answer. That must count
  // as a refusal and not as consent.
  const cli_test::CliResult result = RunCli(arguments);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("terms of usage"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(Base() + ".plr"));
}

TEST_F(CliSimulate, ASetTheModelCannotUseFailsTheSession) {
  // Thiopental "Human 2" has a zero volume and zero rate constants.
  std::vector<std::string> arguments = Session();
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--drug") {
      arguments[i + 1] = "thiopental";
    } else if (arguments[i] == "--set") {
      arguments[i + 1] = "1";
    }
  }
  const cli_test::CliResult result = RunCli(arguments);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("cannot be used"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("the session did not start"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("Final"), std::string::npos) << result.out;
}

TEST_F(CliSimulate, AnExistingRecordingIsReplacedOnlyWithOverwrite) {
  // Puts a file where the session would write its recording. Its text is no valid recording, so
  // any change to it is easy to see.
  testing_support::WriteFileBytes(Base() + ".plr", "an earlier case\n");
  const cli_test::CliResult kept = RunCli(Session());
  EXPECT_EQ(kept.exitStatus, 1);
  // The message has to name the option that would allow the replacement.
  EXPECT_NE(kept.err.find("--overwrite"), std::string::npos) << kept.err;
  EXPECT_EQ(testing_support::ReadFileBytes(Base() + ".plr"), "an earlier case\n");

  const cli_test::CliResult replaced = RunCli(Session({"--overwrite", "--fast"}));
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
  // The file now holds exactly the lines of a full fast run, so nothing of the earlier text is
  // left in it.
  EXPECT_EQ(DataLineTimes(), ExpectedTimes(true));
}

TEST_F(CliSimulate, SettingsAreWrittenOnlyWhenAskedFor) {
  ASSERT_EQ(RunCli(Session({"--fast"})).exitStatus, 0);
  EXPECT_EQ(testing_support::ReadFileBytes(SettingsFile()), "");

  ASSERT_EQ(RunCli(Session({"--fast", "--overwrite", "--save-settings"})).exitStatus, 0);
  const std::string stored = testing_support::ReadFileBytes(SettingsFile());
  EXPECT_NE(stored.find("DataStorage=5"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Mode=1"), std::string::npos) << stored;
  EXPECT_NE(stored.find("DefaultWeight=70"), std::string::npos) << stored;
}

TEST_F(CliSimulate, ProgressIsShownWhenAskedFor) {
  const cli_test::CliResult quiet = RunCli(Session({"--fast"}));
  // Progress goes to standard error, which keeps the summary on standard output free of it;
  // without --progress the mark must be missing.
  EXPECT_EQ(quiet.err.find("100%"), std::string::npos);
  const cli_test::CliResult shown = RunCli(Session({"--fast", "--overwrite", "--progress"}));
  EXPECT_EQ(shown.exitStatus, 0);
  // The end of the bar shows seconds done over seconds in all, here the 600 of --duration.
  EXPECT_NE(shown.err.find("] 100%  600/600 s"), std::string::npos) << shown.err;
}

// One refused command line. `replaced` holds an even number of words and may name only options
// that Session already gives; `added` is appended. `message` must occur somewhere in standard
// error.
struct BadOptions {
  std::vector<std::string> replaced;  // option, value pairs put over the session's
  std::vector<std::string> added;
  std::string message;
};

// Takes the parameter through WithParamInterface because CliSimulate already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class CliSimulateBadOptions : public CliSimulate, public testing::WithParamInterface<BadOptions> {};

TEST_P(CliSimulateBadOptions, EndWithUsageErrorAndNoFile) {
  std::vector<std::string> arguments = Session(GetParam().added);
  // Steps through the pairs two words at a time. {"--weight", "2"} finds --weight in the command
  // line and turns the 70 after it into 2. An option that Session does not give would be passed
  // over silently, and the case would then run with the plain session.
  for (std::size_t r = 0; r + 1 < GetParam().replaced.size(); r += 2) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
      if (arguments[i] == GetParam().replaced[r]) {
        arguments[i + 1] = GetParam().replaced[r + 1];
      }
    }
  }
  const cli_test::CliResult result = RunCli(arguments);
  EXPECT_EQ(result.exitStatus, 2) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  // The refusal must come before a recording is created.
  EXPECT_FALSE(std::filesystem::exists(Base() + ".plr"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, CliSimulateBadOptions,
    testing::Values(
        BadOptions{{"--weight", "2"},
                   {},
                   "Please enter an integer between 3 and 200 for patient's weight"},
        BadOptions{{"--height", "260"}, {}, "--height 260 is outside 50 to 250 cm"},
        BadOptions{{"--height", "170.5"},
                   {},
                   "--height '170.5' is not a whole number (give whole cm, 50 to 250)"},
        BadOptions{{"--age", "0"}, {}, "--age 0 is outside 1 to 120 years"},
        BadOptions{{}, {"--fast", "--real-time"}, "--fast and --real-time contradict each other"},
        BadOptions{{"--store-interval", "0"},
                   {},
                   "Please enter an integer between 1 and 50 for data store "},
        // Marsh's propofol takes targets up to 30 ug/ml.
        BadOptions{{"--target", "31"},
                   {},
                   "Please enter a value between 0.0 and 30.0 for initial concentration "},
        BadOptions{{"--set", "99"}, {}, "has no set 99"},
        BadOptions{{"--drug", "coffee"}, {}, "unknown drug 'coffee'"},
        BadOptions{{"--mode", "closed"},
                   {},
                   "--mode 'closed' is not plasma, effect, manual or closed-loop"},
        BadOptions{{"--duration", "0"}, {}, "--duration 0 is outside"},
        BadOptions{{"--weight", "heavy"}, {}, "--weight 'heavy' is not a number"},
        BadOptions{{"--out", "/nonexistent/folder"}, {}, "is not a folder"},
        BadOptions{{"--name", "a/b"}, {}, "is not a file name"},
        BadOptions{{"--name", "..."}, {}, "is not a file name"},
        BadOptions{{}, {"--schedule", "300"}, "is not SECOND:TARGET"},
        BadOptions{{}, {"--schedule", "300:2,200:3"}, "schedule seconds must increase"},
        BadOptions{{}, {"--schedule", "0:2"}, "needs a whole second of 1 or more"},
        BadOptions{{}, {"--schedule", "900:2"}, "lies after the end of the session"},
        BadOptions{{}, {"--schedule", "300:50"}, "the drug's range"},
        BadOptions{{}, {"--manual-rate", "10"}, "need --mode manual"},
        BadOptions{{}, {"--pump-port", "com2"}, "unknown option '--pump-port'"},
        BadOptions{{}, {"--bayes"}, "--bayes needs --mode closed-loop"},
        BadOptions{{}, {"--closed-loop-on", "60"}, "--closed-loop-on needs --mode closed-loop"},
        BadOptions{{"--mode", "closed-loop"},
                   {"--bis-target", "20"},
                   "Please enter a value between 30.0 and 100.0 for BIS target "},
        BadOptions{{"--mode", "closed-loop"}, {"--weights", "0,0,0,0,0"}, "has to differ from 0"},
        BadOptions{{"--mode", "closed-loop"}, {"--weights", "0,1"}, "needs five numbers"},
        BadOptions{
            {"--mode", "closed-loop"}, {"--weights", "0,101,0,0,0"}, "--weights 101 is outside"},
        BadOptions{{"--mode", "closed-loop"}, {"--closed-loop-on", "601"}, "lies outside the run"},
        BadOptions{
            {"--mode", "closed-loop"}, {"--induction-step", "60,7.5"}, "is not a whole second"},
        BadOptions{{"--mode", "closed-loop"}, {"--controller", "medium"}, "is not fast or slow"},
        BadOptions{{"--mode", "closed-loop"}, {"--cl-target", "brain"}, "is not plasma or effect"},
        BadOptions{
            {"--mode", "closed-loop"}, {"--differential-factor", "-1"}, "is outside 0 to 100"},
        BadOptions{{"--mode", "closed-loop"},
                   {"--virtual-patient", "/nonexistent/patient.txt"},
                   "is not default, a named patient or a file"},
        BadOptions{{"--mode", "closed-loop"},
                   {"--schedule", "300:2"},
                   "--schedule needs --mode plasma or effect"}));

// The targets of an ng/ml drug are a hundred times those of propofol: the range is the drug's.
TEST(CliSimulateUsage, TargetAndScheduleKeepTheDrugsOwnRange) {
  testing_support::TempDir dir;
  const auto run = [&dir](const std::string& target, const std::string& schedule) {
    return RunCli({"simulate", "--drug", "alfentanil", "--mode", "plasma", "--target", target,
                   "--schedule", schedule, "--duration", "600", "--yes", "--overwrite", "--out",
                   dir.path().string(), "--name", "alf", "--settings",
                   cli_test::SettingsFileIn(dir)});
  };
  const cli_test::CliResult accepted = run("100", "300:500");
  ASSERT_EQ(accepted.exitStatus, 0) << accepted.err;
  EXPECT_NE(accepted.out.find("Final plasma concentration: 500.00 ng/ml"), std::string::npos)
      << accepted.out;
  const cli_test::CliResult refused = run("4001", "300:500");
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(
      refused.err.find("Please enter a value between 0.0 and 4000.0 for initial concentration "),
      std::string::npos)
      << refused.err;
  EXPECT_NE(run("100", "300:4001").err.find("the drug's range"), std::string::npos);
}

// The subject proposes the file name: cleaned, then the date; never a path or a hidden file.
TEST(CliSimulateUsage, TheSubjectProposesACleanFileName) {
  for (const auto& [subject, stem] : {std::pair{"Mr. Smith", "Mr"}, {"../../escape", ""}}) {
    testing_support::TempDir dir;
    const std::filesystem::path folder = dir.path() / "out";
    std::filesystem::create_directory(folder);
    const cli_test::CliResult result =
        RunCli({"simulate", "--drug", "propofol", "--mode", "plasma", "--target", "3", "--duration",
                "20", "--yes", "--subject", subject, "--out", folder.string(), "--settings",
                cli_test::SettingsFileIn(dir)});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      names.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 5u) << subject;  // out and its .err, .pk and .plr; the settings
    const std::string base = names[1].substr(0, names[1].size() - 4);
    EXPECT_EQ(base.substr(0, 4 + std::string(stem).size()), "out/" + std::string(stem));
    const std::string date = base.substr(4 + std::string(stem).size());
    EXPECT_EQ(date.size(), 8u) << base;
    EXPECT_TRUE(std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << base;
    EXPECT_EQ(names, (std::vector<std::string>{"out", base + ".err", base + ".pk", base + ".plr",
                                               "peloran.ini"}));
  }
}

// Without a settings file named, what decides the dose must be given: nothing runs on a
// default drug, in manual mode at 0 ml/h or towards BIS 100.
TEST(CliSimulateUsage, WithoutSettingsTheDrugModeAndTargetsAreRequired) {
  testing_support::TempDir dir;
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{}, "missing: --drug, --mode, --target"},
      {{"--drug", "propofol", "--mode", "plasma"}, "missing: --target"},
      {{"--drug", "propofol", "--mode", "closed-loop", "--target", "2"}, "missing: --bis-target"},
      {{"--drug", "propofol", "--target", "2"}, "missing: --mode"},
      {{"--drug", "propofol", "--mode", "manual", "--target", "2"},
       "--target steers plasma, effect or closed-loop mode"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"simulate", "--duration",        "60",     "--yes",
                                          "--out",    dir.path().string(), "--name", "case"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const cli_test::CliResult result = RunCli(arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("case.plr")));
  }
}

TEST(CliSimulateUsage, ASettingsFileThatCannotServeIsRefused) {
  testing_support::TempDir dir;
  const std::string binary = dir.File("binary.ini");
  testing_support::WriteFileBytes(binary, std::string("\x7f"
                                                      "ELF\x02\x01\0\0",
                                                      8));
  const std::string text = dir.File("notes.ini");
  testing_support::WriteFileBytes(text, "[Drugs]\nID=7\nthis is no setting\n");
  // The options give everything but the target, which the settings would have to give.
  const auto run = [&dir](const std::string& settings, const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {
        "simulate",   "--drug", "propofol",    "--mode",     "plasma",
        "--duration", "20",     "--yes",       "--out",      dir.path().string(),
        "--name",     "case",   "--overwrite", "--settings", settings};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunCli(arguments);
  };
  const std::string missing = dir.File("missing.ini");
  const struct {
    std::string settings;
    std::string message;
  } cases[] = {
      {missing,
       "does not exist (give --drug, --mode and the targets, or --save-settings to "
       "create it)"},
      {dir.path().string(), "is not a file"},
      {binary, "is not a settings file (line 1"},
      {text, "is not a settings file (line 3 is no section, value or comment)"},
  };
  for (const auto& c : cases) {
    const cli_test::CliResult result = run(c.settings, {});
    EXPECT_EQ(result.exitStatus, 2) << c.settings;
    EXPECT_NE(result.err.find("--settings " + c.settings + " " + c.message), std::string::npos)
        << result.err;
  }
  // Nothing comes from a file that does not exist yet when the options give it all, and the
  // first session that stores its settings creates it.
  EXPECT_EQ(run(missing, {"--target", "3"}).exitStatus, 0);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(run(missing, {"--save-settings"}).exitStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(missing));
}

TEST(CliSimulateUsage, TheFirstLinesSayWhatRanAndWhereEachValueCameFrom) {
  testing_support::TempDir dir;
  const std::string settings = dir.File("stored.ini");
  testing_support::WriteFileBytes(settings,
                                  "[Drugs]\nID=7\nKineticSet=8\n[System]\nMode=1\nInitConc=300\n");
  const cli_test::CliResult result =
      RunCli({"simulate", "--weight", "80", "--duration", "20", "--yes", "--out",
              dir.path().string(), "--name", "case", "--settings", settings});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string from = " (settings " + settings + ")\n";
  EXPECT_EQ(result.out.rfind("drug: Propofol, index 7" + from +
                                 "parameter set: 8, Marsh (same as Diprifusor)" + from +
                                 "patient: (no name), 80 kg, 170 cm, 25 years, male, no heart "
                                 "failure (option --weight; the rest settings " +
                                 settings + ")\nmode: plasma steering" + from +
                                 "target: 3.00 ug/ml" + from + "Simulation session: ",
                             0),
            0u)
      << result.out;
}

TEST(CliSimulateUsage, EffectSiteSteeringOfASetWithoutEffectSiteSaysPlasmaIsSteered) {
  testing_support::TempDir dir;
  const cli_test::CliResult result =
      RunCli({"simulate", "--drug", "ketamine", "--mode", "effect", "--target", "1", "--duration",
              "60", "--yes", "--out", dir.path().string(), "--name", "case", "--settings",
              cli_test::SettingsFileIn(dir)});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("peloran-cli simulate: the set Human has no effect site: the plasma "
                            "concentration is steered instead\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("\nmode: effect-site steering, plasma steered: the set has no effect "
                            "site (option --mode)\n"),
            std::string::npos)
      << result.out;
  EXPECT_NEAR(SummaryValue(result.out, "Final plasma concentration: "), 1.0, 0.005);
}

// The course table: a row every --every seconds with the line stored then, the rate also in
// mg/kg/hour (10 mg/ml propofol, 70 kg).
TEST_F(CliSimulate, EveryAddsTheCourseOfTheSession) {
  const cli_test::CliResult result = RunCli(Session({"--every", "120", "--fast"}));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::size_t heading = result.out.find("Course of the session, every 120 s:\n");
  ASSERT_NE(heading, std::string::npos) << result.out;
  std::istringstream table(result.out.substr(heading));
  std::string line;
  std::getline(table, line);
  std::getline(table, line);
  EXPECT_EQ(
      line,
      "  second target ug/ml     Cp ug/ml     Ce ug/ml  rate ml/h rate mg/kg/hour  volume ml");
  std::map<int, std::vector<std::string>> stored;
  for (const std::string& data : DataLines()) {
    stored[std::stoi(Columns(data).at(kTimeColumn))] = Columns(data);
  }
  int rows = 0;
  for (int second = 0; std::getline(table, line) && line.rfind("The whole", 0) != 0;
       second += 120, ++rows) {
    std::istringstream row(line);
    double at = 0, target = 0, cp = 0, ce = 0, rate = 0, perKg = 0, volume = 0;
    row >> at >> target >> cp >> ce >> rate >> perKg >> volume;
    const std::vector<std::string>& source = std::prev(stored.upper_bound(second))->second;
    EXPECT_EQ(at, second);
    EXPECT_EQ(target, 4.0);
    EXPECT_DOUBLE_EQ(cp, std::stod(source[2])) << line;
    EXPECT_DOUBLE_EQ(ce, std::stod(source[3])) << line;
    EXPECT_DOUBLE_EQ(rate, std::stod(source[4])) << line;
    EXPECT_NEAR(perKg, rate * 10 / 70, 0.00005) << line;
    EXPECT_DOUBLE_EQ(volume, std::stod(source[6])) << line;
  }
  EXPECT_EQ(rows, 6);  // seconds 0 to 600
  EXPECT_NE(result.out.find("The whole course as CSV: peloran-cli export " + Base() + ".plr\n"),
            std::string::npos);
}

// Calls RunCli directly, because Session always supplies --duration.
TEST(CliSimulateUsage, DurationIsRequired) {
  const cli_test::CliResult result = RunCli({"simulate", "--yes"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("option --duration is required"), std::string::npos) << result.err;
}

}  // namespace

namespace {

// A remifentanil patient of 200 kg and 150 cm lies past the maximum of the James lean-body-mass
// formula that the Minto set scales with: the session is refused with the reason, and goes on
// only when the researcher says he knows, which the report and the data file then record.
TEST(CliSimulateGuardRail, APatientOutsideTheSetsPopulationIsRefusedUnlessAccepted) {
  testing_support::TempDir dir;
  const auto run = [&dir](const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {"simulate",
                                          "--drug",
                                          "remifentanil",
                                          "--set",
                                          "0",
                                          "--weight",
                                          "200",
                                          "--height",
                                          "150",
                                          "--age",
                                          "40",
                                          "--mode",
                                          "effect",
                                          "--target",
                                          "4",
                                          "--duration",
                                          "60",
                                          "--yes",
                                          "--out",
                                          dir.path().string(),
                                          "--name",
                                          "case",
                                          "--settings",
                                          dir.File("peloran.ini")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return cli_test::RunCli(arguments);
  };
  const cli_test::CliResult refused = run({});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("Remifentanil, set \"Minto/Schnider\": the body mass index of 88.9 "
                             "kg/m^2 lies past 43.0 kg/m^2"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("the session did not start: the patient lies outside the population"),
            std::string::npos)
      << refused.err;

  const cli_test::CliResult accepted = run({"--overwrite", "--outside-population"});
  ASSERT_EQ(accepted.exitStatus, 0) << accepted.err;
  const std::string passed = "Outside the studied population, passed by the user: Remifentanil";
  EXPECT_NE(testing_support::ReadFileBytes(dir.File("case.pk")).find(passed), std::string::npos);
  const std::vector<std::string> lines = cli_test::ReadCheckedLines(dir.File("case.plr"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("Msg,0,", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find(passed), std::string::npos) << lines[2];
}

}  // namespace

namespace {

// With --yes the terms are acknowledged in one line: the seventeen lines of the window's text
// speak of function keys and a help file the command line does not have.
TEST(CliSimulateTerms, YesAcknowledgesTheTermsInOneLine) {
  testing_support::TempDir dir;
  const cli_test::CliResult result =
      cli_test::RunCli({"simulate", "--drug",   "propofol",   "--set",
                        "8",        "--weight", "70",         "--height",
                        "170",      "--age",    "40",         "--mode",
                        "plasma",   "--target", "4",          "--duration",
                        "20",       "--yes",    "--out",      dir.path().string(),
                        "--name",   "case",     "--settings", dir.File("peloran.ini")});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("Terms of usage accepted (--yes): Peloran is experimental research "
                            "software, no medical device; the operator alone is responsible for "
                            "the patient.\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("PELORAN IS NO COMMERCIAL SOFTWARE"), std::string::npos) << result.err;
}

}  // namespace

namespace {

// --quiet leaves the summary and the errors: no first lines, no questions, no texts; a refusal
// still says why.
TEST(CliSimulateTerms, QuietLeavesOnlyTheSummaryAndErrors) {
  testing_support::TempDir dir;
  const auto run = [&dir](const std::string& weight) {
    return cli_test::RunCli({"simulate",
                             "--drug",
                             "remifentanil",
                             "--set",
                             "0",
                             "--weight",
                             weight,
                             "--height",
                             "150",
                             "--age",
                             "40",
                             "--mode",
                             "effect",
                             "--target",
                             "4",
                             "--duration",
                             "20",
                             "--yes",
                             "--quiet",
                             "--overwrite",
                             "--out",
                             dir.path().string(),
                             "--name",
                             "case",
                             "--settings",
                             dir.File("peloran.ini")});
  };
  const cli_test::CliResult quiet = run("60");
  ASSERT_EQ(quiet.exitStatus, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out.rfind("Simulation session: 20 s of session time\n", 0), 0u) << quiet.out;

  const cli_test::CliResult refused = run("200");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("Warning: Remifentanil, set \"Minto/Schnider\"", 0), 0u)
      << refused.err;
}

}  // namespace
