// One command of peloran-cli: its name, a one-line summary for the overview, and the function
// that runs it on the arguments after the command name.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Where a command writes: results to `out`, messages and errors to `err`.
struct CommandContext {
  std::ostream& out;
  std::ostream& err;
};

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(std::span<const std::string> arguments, CommandContext& context);
};

}  // namespace cli
