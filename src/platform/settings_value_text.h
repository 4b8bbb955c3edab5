// How every settings store turns its values into text and back, and which names and texts a
// store accepts. The file store and the in-memory store share these rules, so a test run on
// memory behaves as a session on disk does.
//
// Threads: pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Decimal text of an integer value, as stored: "-2147483648" .. "2147483647".
std::string FormatSettingsInteger(std::int32_t value);

// The integer a stored text holds: optional minus sign and decimal digits only, the whole text,
// within the 32-bit range. Anything else (empty, "12abc", "0x10", "+5", "2147483648") is not a
// number and reads as a missing value.
std::optional<std::int32_t> ParseSettingsInteger(std::string_view text);

// Section and value names are non-empty and hold no NUL byte.
bool IsStorableSettingsName(std::string_view name);

// A text value may hold any byte but NUL (the stores keep C-string semantics).
bool IsStorableSettingsText(std::string_view text);

}  // namespace platform
