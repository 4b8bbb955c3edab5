// What every fuzz target shares: a violated expectation stops the run at once, so that
// libFuzzer keeps the input that caused it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz {

inline void Require(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

// A finite value within [lowest, highest].
inline void RequireWithin(double value, double lowest, double highest) {
  Require(std::isfinite(value) && value >= lowest && value <= highest);
}

inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The first byte of the input picks a variant of the target (a command, a mode); the rest
// is the received stream.
struct Split {
  std::uint8_t selector = 0;
  std::span<const std::uint8_t> rest;
};
inline Split SplitSelector(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return {};
  }
  return {data[0], std::span<const std::uint8_t>(data + 1, size - 1)};
}

}  // namespace fuzz
