// peloran-cli real: a Real session headless, on the wall clock, with the configured pump and
// monitors on their serial lines.

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/session_command.h"
#include "cli/session_request.h"

namespace cli {

namespace {

int RunReal(std::span<const std::string> arguments, CommandContext& context) {
  std::vector<std::string> sessionArguments;
  std::vector<std::string> dialogArguments;
  SeparatePumpDialogOptions(arguments, sessionArguments, dialogArguments);
  SessionRequest request;
  if (const int exit = ReadSessionRequest("real", sessionArguments, context, request); exit >= 0) {
    return exit;
  }
  if (const int exit = ReadPumpDialogOptions(dialogArguments, context, request); exit >= 0) {
    return exit;
  }
  return RunSessionCommand(request, context);
}

}  // namespace

const Command& RealCommand() {
  static constexpr Command kCommand{
      "real", "a Real session: the same with the pump and monitor lines", RunReal};
  return kCommand;
}

}  // namespace cli
