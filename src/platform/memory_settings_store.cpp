#include "platform/memory_settings_store.h"

namespace platform {

namespace {

SettingsKey KeyOf(std::string_view section, std::string_view name) {
  return {std::string(section), std::string(name)};
}

}  // namespace

std::optional<std::string> MemorySettingsStore::ReadText(std::string_view section,
                                                         std::string_view name) const {
  std::lock_guard lock(mutex_);
  reads_.push_back(KeyOf(section, name));
  return FindLocked(section, name);
}

std::optional<std::string> MemorySettingsStore::FindLocked(std::string_view section,
                                                           std::string_view name) const {
  const auto found = values_.find(KeyOf(section, name));
  return found != values_.end() ? std::optional<std::string>(found->second) : std::nullopt;
}

bool MemorySettingsStore::WriteText(std::string_view section, std::string_view name,
                                    std::string text) {
  std::lock_guard lock(mutex_);
  if (refuseWrites_) {
    return false;
  }
  writes_.push_back({std::string(section), std::string(name), text});
  values_[KeyOf(section, name)] = std::move(text);
  return true;
}

std::optional<std::string> MemorySettingsStore::Stored(std::string_view section,
                                                       std::string_view name) const {
  std::lock_guard lock(mutex_);
  return FindLocked(section, name);
}

std::vector<SettingsKey> MemorySettingsStore::WrittenKeys() const {
  std::lock_guard lock(mutex_);
  std::vector<SettingsKey> keys;
  keys.reserve(writes_.size());
  for (const auto& write : writes_) {
    keys.emplace_back(write.section, write.name);
  }
  return keys;
}

void MemorySettingsStore::ClearLogs() {
  std::lock_guard lock(mutex_);
  writes_.clear();
  reads_.clear();
}

void MemorySettingsStore::RefuseWrites(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseWrites_ = refuse;
}

}  // namespace platform
