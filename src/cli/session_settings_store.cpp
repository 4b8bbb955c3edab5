#include "cli/session_settings_store.h"

namespace cli {

SessionSettingsStore::SessionSettingsStore(platform::SettingsStore& store, bool saveSettings)
    : store_(store), saveSettings_(saveSettings) {}

const platform::SettingsStore& SessionSettingsStore::HolderOf(std::string_view section,
                                                              std::string_view name) const {
  if (keptForThisRun_.Stored(section, name)) {
    return keptForThisRun_;
  }
  return store_;
}

std::int32_t SessionSettingsStore::GetInt(std::string_view section, std::string_view name,
                                          std::int32_t defaultValue) const {
  return HolderOf(section, name).GetInt(section, name, defaultValue);
}

std::string SessionSettingsStore::GetText(std::string_view section, std::string_view name,
                                          std::string_view defaultValue) const {
  return HolderOf(section, name).GetText(section, name, defaultValue);
}

bool SessionSettingsStore::SetInt(std::string_view section, std::string_view name,
                                  std::int32_t value) {
  return saveSettings_ ? Saved(store_.SetInt(section, name, value))
                       : keptForThisRun_.SetInt(section, name, value);
}

bool SessionSettingsStore::SetText(std::string_view section, std::string_view name,
                                   std::string_view value) {
  return saveSettings_ ? Saved(store_.SetText(section, name, value))
                       : keptForThisRun_.SetText(section, name, value);
}

bool SessionSettingsStore::Saved(bool written) {
  if (!written) {
    saveFailed_.store(true);
  }
  return written;
}

}  // namespace cli
