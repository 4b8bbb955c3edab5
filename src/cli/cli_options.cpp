#include "cli/cli_options.h"

#include <charconv>
#include <cmath>

namespace cli {

namespace {

const OptionSpec* FindSpec(std::span<const OptionSpec> specs, std::string_view name) {
  for (const OptionSpec& spec : specs) {
    if (spec.name == name) {
      return &spec;
    }
  }
  return nullptr;
}

}  // namespace

ParsedOptions::Outcome ParsedOptions::Parse(std::span<const OptionSpec> specs,
                                            std::span<const std::string> arguments) {
  values_.clear();
  error_.clear();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      return Outcome::kHelp;
    }
    if (argument.size() < 3 || argument.substr(0, 2) != "--") {
      error_ = "unexpected argument '" + std::string(argument) + "'";
      return Outcome::kError;
    }
    std::string_view name = argument.substr(2);
    std::optional<std::string_view> inlineValue;
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionSpec* spec = FindSpec(specs, name);
    if (spec == nullptr) {
      error_ = "unknown option '--" + std::string(name) + "'";
      return Outcome::kError;
    }
    if (values_.contains(name)) {
      error_ = "option '--" + std::string(name) + "' given twice";
      return Outcome::kError;
    }
    if (spec->valueName.empty()) {
      if (inlineValue) {
        error_ = "option '--" + std::string(name) + "' takes no value";
        return Outcome::kError;
      }
      values_.emplace(std::string(name), std::string());
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= arguments.size()) {
        error_ = "option '--" + std::string(name) + "' needs a value (" +
                 std::string(spec->valueName) + ")";
        return Outcome::kError;
      }
      inlineValue = arguments[++i];
    }
    values_.emplace(std::string(name), std::string(*inlineValue));
  }
  return Outcome::kParsed;
}

bool ParsedOptions::Has(std::string_view name) const {
  return values_.contains(name);
}

std::optional<std::string> ParsedOptions::Value(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::string FormatHelp(std::string_view usage, std::string_view description,
                       std::span<const OptionSpec> specs) {
  std::string text = "usage: " + std::string(usage) + "\n\n" + std::string(description) + "\n";
  if (!specs.empty()) {
    text += "\noptions:\n";
  }
  for (const OptionSpec& spec : specs) {
    std::string left = "  --";
    left.append(spec.name);
    if (!spec.valueName.empty()) {
      left.push_back(' ');
      left.append(spec.valueName);
    }
    if (left.size() < 28) {
      left.resize(28, ' ');
    } else {
      left += "  ";
    }
    text += left + std::string(spec.help) + "\n";
  }
  text += "  --help                    show this help\n";
  return text;
}

bool ParseNumber(std::string_view text, double& value) {
  double parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(parsed)) {
    return false;
  }
  value = parsed;
  return true;
}

bool ParseInteger(std::string_view text, long& value) {
  long parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || error != std::errc() || stop != end) {
    return false;
  }
  value = parsed;
  return true;
}

}  // namespace cli
