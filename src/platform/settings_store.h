// The per-user settings store: named sections holding named integer and text values. A value
// that is missing, or that the medium cannot deliver, reads as the caller's default.
//
// Threads: implementations serialise their own access; any thread may read or write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  virtual std::int32_t GetInt(std::string_view section, std::string_view name,
                              std::int32_t defaultValue) const = 0;
  virtual std::string GetText(std::string_view section, std::string_view name,
                              std::string_view defaultValue) const = 0;

  // Each write is complete on return; false when the medium refused it (the old values then
  // stay as they were).
  virtual bool SetInt(std::string_view section, std::string_view name, std::int32_t value) = 0;
  virtual bool SetText(std::string_view section, std::string_view name,
                       std::string_view value) = 0;
};

}  // namespace platform
