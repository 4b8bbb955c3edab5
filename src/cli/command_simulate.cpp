// peloran-cli simulate: a Simulation session of the real session document, headless: the options
// stand in for the configuration dialog, the console for the session view, virtual time for
// the wall clock unless --real-time is given.

#include "cli/commands.h"
#include "cli/session_command.h"
#include "cli/session_request.h"

namespace cli {

namespace {

int RunSimulate(std::span<const std::string> arguments, CommandContext& context) {
  SessionRequest request;
  if (const int exit = ReadSessionRequest("simulate", arguments, context, request); exit >= 0) {
    return exit;
  }
  return RunSessionCommand(request, context);
}

}  // namespace

const Command& SimulateCommand() {
  static constexpr Command kCommand{
      "simulate", "a Simulation session: patient, drug, targets, schedule, fast", RunSimulate};
  return kCommand;
}

}  // namespace cli
