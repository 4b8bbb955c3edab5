#include "platform/text_settings_store.h"

#include <utility>

#include "platform/settings_value_text.h"

namespace platform {

std::int32_t TextSettingsStore::GetInt(std::string_view section, std::string_view name,
                                       std::int32_t defaultValue) const {
  const auto text = ReadText(section, name);
  return text ? ParseSettingsInteger(*text).value_or(defaultValue) : defaultValue;
}

std::string TextSettingsStore::GetText(std::string_view section, std::string_view name,
                                       std::string_view defaultValue) const {
  return ReadText(section, name).value_or(std::string(defaultValue));
}

bool TextSettingsStore::SetInt(std::string_view section, std::string_view name,
                               std::int32_t value) {
  return SetText(section, name, FormatSettingsInteger(value));
}

bool TextSettingsStore::SetText(std::string_view section, std::string_view name,
                                std::string_view value) {
  if (!IsStorableSettingsName(section) || !IsStorableSettingsName(name) ||
      !IsStorableSettingsText(value)) {
    return false;
  }
  return WriteText(section, name, std::string(value));
}

}  // namespace platform
