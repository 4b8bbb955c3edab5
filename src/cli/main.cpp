// peloran-cli: headless use of the Peloran core. The first argument names the command; the
// rest belong to it. Results go to stdout, messages and errors to stderr; bad usage ends with
// exit status 2.

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/version.h"

namespace {

std::string Overview(std::span<const cli::Command* const> commands) {
  std::string text =
      "usage: peloran-cli COMMAND [OPTIONS]\n\n"
      "commands:\n";
  for (const cli::Command* command : commands) {
    std::string name = "  " + std::string(command->name);
    name.resize(14, ' ');
    text += name + std::string(command->summary) + "\n";
  }
  text += "\n'peloran-cli COMMAND --help' describes the options of a command.\n";
  return text;
}

const cli::Command* FindCommand(std::span<const cli::Command* const> commands,
                                std::string_view name) {
  for (const cli::Command* command : commands) {
    if (command->name == name) {
      return command;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::array<const cli::Command*, 9> commands = {
      &cli::DrugsCommand(),  &cli::KineticsCommand(), &cli::SimulateCommand(),
      &cli::RealCommand(),   &cli::ReplayCommand(),   &cli::CalculateCommand(),
      &cli::ExportCommand(), &cli::PlotCommand(),     &cli::StudyCommand()};
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (arguments.empty()) {
    std::cerr << Overview(commands);
    return cli::kExitUsage;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    std::cout << Overview(commands);
    return cli::kExitOk;
  }
  // --version on every command, as on the program itself.
  for (const std::string& argument : arguments) {
    if (argument == "--version") {
      std::cout << "peloran-cli " << kVersionText << "\n";
      return cli::kExitOk;
    }
  }
  const cli::Command* command = FindCommand(commands, arguments[0]);
  if (command == nullptr) {
    std::cerr << "peloran-cli: unknown command '" << arguments[0] << "'\n\n" << Overview(commands);
    return cli::kExitUsage;
  }
  cli::CommandContext context{std::cout, std::cerr};
  return command->run(std::span<const std::string>(arguments).subspan(1), context);
}
