// A settings store in memory, for tests: values live in maps and every write succeeds.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/settings_store.h"

namespace testing_support {

class FakeSettingsStore : public platform::SettingsStore {
 public:
  std::int32_t GetInt(std::string_view section, std::string_view name,
                      std::int32_t defaultValue) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = ints_.find(MakeKey(section, name));
    return found == ints_.end() ? defaultValue : found->second;
  }

  std::string GetText(std::string_view section, std::string_view name,
                      std::string_view defaultValue) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = texts_.find(MakeKey(section, name));
    return found == texts_.end() ? std::string(defaultValue) : found->second;
  }

  bool SetInt(std::string_view section, std::string_view name, std::int32_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ints_[MakeKey(section, name)] = value;
    return true;
  }

  bool SetText(std::string_view section, std::string_view name, std::string_view value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_[MakeKey(section, name)] = std::string(value);
    return true;
  }

 private:
  using Key = std::pair<std::string, std::string>;

  static Key MakeKey(std::string_view section, std::string_view name) {
    return {std::string(section), std::string(name)};
  }

  mutable std::mutex mutex_;
  std::map<Key, std::int32_t> ints_;
  std::map<Key, std::string> texts_;
};

}  // namespace testing_support
