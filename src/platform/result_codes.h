// Integer results that several layers pass up unchanged, named once for all of them. Classes
// that return them give them their own names as aliases of these.
#pragma once

#include <cstdint>

// The integer result that every caller passes up unchanged when a prompt or a wait was ended
// by the user or by the end of the session.
inline constexpr int kAborted = -14;

// A model or a device that refused what it was given and cannot be used (its message was
// written or shown).
inline constexpr int kUnusable = -17;

// Results of SetUserString (16-bit; as signed values 0xFFF2 reads -14 and 0xFFF1 -15).
namespace prompt_result {
inline constexpr std::uint16_t kShown = 0;
inline constexpr std::uint16_t kChannelBusy = 0xFFF1;
inline constexpr std::uint16_t kStopped = 0xFFF2;
}  // namespace prompt_result
