#include "cli/command_options.h"

namespace cli {

std::optional<int> ReadCommandOptions(ParsedOptions& options, std::span<const OptionSpec> specs,
                                      std::span<const std::string> arguments,
                                      const CommandHelp& help, std::string_view prefix,
                                      CommandContext& context) {
  switch (options.Parse(specs, arguments)) {
    case ParsedOptions::Outcome::kHelp:
      context.out << FormatHelp(help.usage, help.description, specs);
      return kExitOk;
    case ParsedOptions::Outcome::kError:
      context.err << prefix << options.Error() << "\n";
      return kExitUsage;
    case ParsedOptions::Outcome::kParsed:
      break;
  }
  return std::nullopt;
}

}  // namespace cli
