// The first step of every command: its options read against its table, --help answered with
// its help page on stdout, a wrong option said on stderr after the command's prefix.
//
// Threads: the command's main thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/command.h"

namespace cli {

// The help page of a command: its usage line and its description.
struct CommandHelp {
  std::string_view usage;
  std::string_view description;
};

// The exit status the command ends with (help given, or a usage error), or nothing when the
// options were read and the command goes on. `prefix` is "peloran-cli <command>: ".
std::optional<int> ReadCommandOptions(ParsedOptions& options, std::span<const OptionSpec> specs,
                                      std::span<const std::string> arguments,
                                      const CommandHelp& help, std::string_view prefix,
                                      CommandContext& context);

}  // namespace cli
