// TextSettingsStore: the part that every store keeping its values as text shares — the file
// store and the in-memory store. Integers are kept as decimal text and read back by the rules
// of platform/settings_value_text.h; a name or a text that no store could keep (an empty name,
// a NUL byte) is refused before the medium is asked. A store of this kind says only how it
// reads and writes one text.
//
// Threads: as the store that derives from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace platform {

class TextSettingsStore : public SettingsStore {
 public:
  std::int32_t GetInt(std::string_view section, std::string_view name,
                      std::int32_t defaultValue) const final;
  std::string GetText(std::string_view section, std::string_view name,
                      std::string_view defaultValue) const final;
  bool SetInt(std::string_view section, std::string_view name, std::int32_t value) final;
  bool SetText(std::string_view section, std::string_view name, std::string_view value) final;

 protected:
  // The stored text, or nothing when the medium has none (or cannot deliver it).
  virtual std::optional<std::string> ReadText(std::string_view section,
                                              std::string_view name) const = 0;
  // Stores the text of a storable name; false when the medium refused it.
  virtual bool WriteText(std::string_view section, std::string_view name, std::string text) = 0;
};

}  // namespace platform
