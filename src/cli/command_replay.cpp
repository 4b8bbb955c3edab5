// peloran-cli replay: a Track session of the real session document on a recorded session data
// file, headless: it plays at once, prints every status text with its session second, and
// prints the last recorded state when the file has been replayed.

#include <array>
#include <filesystem>

#include "cli/cli_options.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/replay_session.h"
#include "platform/system_mode.h"

namespace cli {

namespace {

constexpr std::array<OptionSpec, 3> kOptions = {{
    {"fast", "", "replay fast: the clock jumps from record to record"},
    {"real-time", "", "replay at the pace of the recording (default: virtual time)"},
    {"quiet", "", "print only the last recorded state and the errors"},
}};

constexpr std::string_view kUsage = "peloran-cli replay FILE.plr [--fast] [--real-time] [--quiet]";
constexpr std::string_view kDescription =
    "Replays a recorded session data file as a Track session: the recorded concentrations,\n"
    "pump, monitor values, targets and system mode take the place of live ones; no device is\n"
    "opened and no file is written. The file's PK report (same name, .pk) must lie beside it.\n"
    "Prints each status text of the recording as 'SECOND<tab>TEXT', then the last recorded\n"
    "state. Virtual time by default: an hour of recording replays in moments, and a jump in the\n"
    "recorded time (a gap of more than a store interval and a minute) is named among the\n"
    "status texts and crossed at once. A damaged column-name or units line is said, and the\n"
    "records are read in the known layout of the recording's version.";

int RunReplay(std::span<const std::string> arguments, CommandContext& context) {
  ParsedOptions options;
  if (arguments.empty() || arguments[0].starts_with("--")) {
    if (options.Parse(kOptions, arguments) == ParsedOptions::Outcome::kHelp) {
      context.out << FormatHelp(kUsage, kDescription, kOptions);
      return kExitOk;
    }
    context.err << "peloran-cli replay: give the recorded file first\n" << kUsage << "\n";
    return kExitUsage;
  }
  if (const std::optional<int> ended =
          ReadCommandOptions(options, kOptions, arguments.subspan(1), {kUsage, kDescription},
                             "peloran-cli replay: ", context)) {
    return *ended;
  }
  if (options.Has("fast") && options.Has("real-time")) {
    context.err << "peloran-cli replay: --fast and --real-time contradict each other (--fast "
                   "jumps the clock from record to record)\n";
    return kExitUsage;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(arguments[0], error)) {
    context.err << "peloran-cli replay: '" << arguments[0] << "' is not a file\n";
    return kExitUsage;
  }
  ReplayRequest request;
  request.command = "replay";
  request.runMode = system_mode::kTrack;
  request.trackPath = arguments[0];
  request.fast = options.Has("fast");
  request.virtualTime = !options.Has("real-time");
  request.quiet = options.Has("quiet");
  return ReplaySession(request, context).Run();
}

}  // namespace

const Command& ReplayCommand() {
  static constexpr Command kCommand{"replay", "a Track session on a recorded file", RunReplay};
  return kCommand;
}

}  // namespace cli
