// peloran-cli calculate: a Calculation session of the real session document on a recorded
// session data file, headless: the recording is replayed while a configuration of its own
// runs, and a new data file is written with the replayed values.

#include <array>
#include <filesystem>
#include <utility>
#include <vector>

#include "cli/calculation_request.h"
#include "cli/commands.h"
#include "cli/replay_session.h"
#include "cli/session_course.h"
#include "cli/session_request.h"
#include "platform/system_mode.h"

namespace cli {

namespace {

constexpr std::string_view kUsage =
    "peloran-cli calculate FILE.plr [CONFIGURATION OPTIONS] --out DIR --name NAME --yes";
constexpr std::string_view kHelp =
    "Replays a recorded session data file as a Calculation session: the terms of usage, the\n"
    "configuration (the stored settings with the options over them), the session files\n"
    "DIR/NAME.plr, .err and .pk; then the recording is replayed and the new data file gets a\n"
    "line every store interval with the replayed concentrations, pump and monitor values and\n"
    "the session's own targets and system mode. The recording's PK report (same name, .pk)\n"
    "must lie beside it. Prints each status text as 'SECOND<tab>TEXT', then the last state.\n"
    "\n"
    "The configuration options are those of 'peloran-cli simulate' (see its --help): the\n"
    "patient, --drug, --set, --mode, --target, --store-interval, --out, --name, --yes,\n"
    "--overwrite, --save-settings, --settings, --every, --fast, --real-time and --quiet; the "
    "recording "
    "decides\n"
    "how long the session lasts, so --duration, --schedule, --manual-rate and --bolus are not\n"
    "taken.\n"
    "\n"
    "The drug, set, syringe contents (--infusate) and patient are the recording's, as its PK\n"
    "report gives them (a report without the contents: the drug's default). An option\n"
    "that contradicts them is refused, unless\n"
    "  --override-drug             calculates with the --drug, --set and --infusate given\n"
    "  --override-patient          calculates with the patient options given (--male and\n"
    "                              --no-heart-failure undo a recorded --female and\n"
    "                              --heart-failure)\n"
    "and the new PK report then says what the recording had.\n"
    "\n"
    "Where the recorded time jumps by more than a store interval and a minute, the new file\n"
    "holds the line before the gap, a message line naming it and the line after it; the\n"
    "status texts name it too.\n"
    "  --fill-gaps                 stores a line every store interval through such a gap\n"
    "                              (not with --fast, which stores no lines between records)\n";

// Options that steer a live session's course, which a replay takes from its recording.
constexpr std::array<std::string_view, 4> kNotTaken = {"duration", "schedule", "manual-rate",
                                                       "bolus"};

constexpr std::string_view kFillGaps = "--fill-gaps";

bool NamesOption(const std::string& argument, std::string_view name) {
  const std::string option = "--" + std::string(name);
  return argument == option || argument.starts_with(option + "=");
}

int RunCalculate(std::span<const std::string> arguments, CommandContext& context) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      context.out << "usage: " << kUsage << "\n\n" << kHelp;
      return kExitOk;
    }
    for (std::string_view name : kNotTaken) {
      if (NamesOption(argument, name)) {
        context.err << "peloran-cli calculate: --" << name
                    << " is not taken: the recording decides the session's course\n";
        return kExitUsage;
      }
    }
  }
  if (arguments.empty() || arguments[0].starts_with("-")) {
    context.err << "peloran-cli calculate: give the recorded file first\nusage: " << kUsage << "\n";
    return kExitUsage;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(arguments[0], error)) {
    context.err << "peloran-cli calculate: '" << arguments[0] << "' is not a file\n";
    return kExitUsage;
  }
  // The configuration is read as a Simulation session's, whose duration a replay ignores.
  std::vector<std::string> options;
  bool fillGaps = false;
  for (const std::string& argument : arguments.subspan(1)) {
    if (argument == kFillGaps) {
      fillGaps = true;
    } else {
      options.push_back(argument);
    }
  }
  options.insert(options.end(), {"--duration", "1"});
  CalculationRequest calculation;
  if (const int exit = ReadCalculationRequest(options, arguments[0], context, calculation);
      exit >= 0) {
    return exit;
  }
  if (fillGaps && calculation.session.fast) {
    context.err << "peloran-cli calculate: --fill-gaps and --fast contradict each other (--fast "
                   "stores no lines between records)\n";
    return kExitUsage;
  }
  if (!calculation.session.quiet) {
    context.out << calculation.session.configurationText << std::flush;
  }
  ReplayRequest request;
  request.session = std::move(calculation.session);
  request.reportNotes = std::move(calculation.reportNotes);
  request.command = "calculate";
  request.runMode = system_mode::kCalculation;
  request.session.runMode = system_mode::kCalculation;
  request.trackPath = arguments[0];
  request.fast = request.session.fast;
  request.virtualTime = request.session.virtualTime;
  request.quiet = request.session.quiet;
  request.fillGaps = fillGaps;
  const int exit = ReplaySession(request, context).Run();
  if (request.session.everySeconds > 0 && exit == kExitOk) {
    const settings::SessionConfiguration& c = request.session.configuration;
    context.out << FormatCourse(c.path + c.fileName + ".plr", request.session.everySeconds);
  }
  return exit;
}

}  // namespace

const Command& CalculateCommand() {
  static constexpr Command kCommand{
      "calculate", "a Calculation session on a recorded file: a new data file", RunCalculate};
  return kCommand;
}

}  // namespace cli
