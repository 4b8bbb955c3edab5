#include "files/line_number_format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace line_format {

namespace {

constexpr std::size_t kFieldBuffer = 352;  // the longest double in fixed notation, and more

void AppendPadded(std::string& line, std::string_view digits, int width) {
  for (int pad = width - static_cast<int>(digits.size()); pad > 0; --pad) {
    line.push_back(' ');
  }
  line += digits;
}

}  // namespace

void AppendFixed(std::string& line, double value, int width, int precision) {
  if (std::isnan(value)) {
    AppendPadded(line, std::signbit(value) ? "-nan" : "nan", width);
    return;
  }
  if (std::isinf(value)) {
    AppendPadded(line, value < 0 ? "-inf" : "inf", width);
    return;
  }
  char digits[kFieldBuffer];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
  if (error != std::errc{}) {
    AppendPadded(line, "nan", width);
    return;
  }
  AppendPadded(line, std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

void AppendInteger(std::string& line, std::int64_t value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  line.append(digits, error == std::errc{} ? static_cast<std::size_t>(end - digits) : 0);
}

void AppendHexUpper(std::string& line, std::uint32_t value) {
  char digits[12];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
  const std::size_t length = error == std::errc{} ? static_cast<std::size_t>(end - digits) : 0;
  for (std::size_t i = 0; i < length; ++i) {
    line.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i]))));
  }
}

}  // namespace line_format
