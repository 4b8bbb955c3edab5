// A small option parser for the commands of peloran-cli: "--name value", "--name=value" and
// flags ("--name"), each declared with a help text; "--help" is understood by every command.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

struct OptionSpec {
  std::string_view name;       // without the leading "--"
  std::string_view valueName;  // empty for a flag
  std::string_view help;
};

class ParsedOptions {
 public:
  enum class Outcome { kParsed, kHelp, kError };

  // Parses `arguments` against `specs`. On kError, Error() says what was wrong.
  Outcome Parse(std::span<const OptionSpec> specs, std::span<const std::string> arguments);

  bool Has(std::string_view name) const;
  std::optional<std::string> Value(std::string_view name) const;
  const std::string& Error() const { return error_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::string error_;
};

// The help page of a command: usage line, description and one line per option.
std::string FormatHelp(std::string_view usage, std::string_view description,
                       std::span<const OptionSpec> specs);

// Whole-text number conversions: leading or trailing characters, an empty text, a value out
// of range, infinity or not-a-number are refused.
bool ParseNumber(std::string_view text, double& value);
bool ParseInteger(std::string_view text, long& value);

}  // namespace cli
