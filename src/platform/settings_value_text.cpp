#include "platform/settings_value_text.h"

#include <charconv>

namespace platform {

std::string FormatSettingsInteger(std::int32_t value) {
  return std::to_string(value);
}

std::optional<std::int32_t> ParseSettingsInteger(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

bool IsStorableSettingsName(std::string_view name) {
  return !name.empty() && IsStorableSettingsText(name);
}

bool IsStorableSettingsText(std::string_view text) {
  return text.find('\0') == std::string_view::npos;
}

}  // namespace platform
