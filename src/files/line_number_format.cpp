#include "files/line_number_format.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace line_format {

namespace {

constexpr std::size_t kFieldBuffer = 352;  // the longest double in fixed notation, and more

void AppendPadded(std::string& line, std::string_view digits, int width) {
  const int pad = width - static_cast<int>(digits.size());
  if (pad > 0) {
    line.append(static_cast<std::size_t>(pad), ' ');
  }
  line += digits;
}

// 5^p and its significant bits, for the precisions the exact way takes; 10^p = 2^p 5^p.
constexpr int kLargestExactPrecision = 9;
constexpr std::array<std::int64_t, kLargestExactPrecision + 1> kPowersOfTen = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr std::array<int, kLargestExactPrecision + 1> kBitsOfPowerOfFive = {1,  3,  5,  7,  10,
                                                                            12, 14, 17, 19, 21};
constexpr int kDoubleSignificantBits = 53;
constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << 52) - 1;

// The bits from the leading to the last set bit of a finite, non-zero double's significand.
int SignificantBits(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t biasedExponent = (bits >> 52) & 0x7FF;
  std::uint64_t significand = bits & kMantissaMask;
  int length = kDoubleSignificantBits;
  if (biasedExponent == 0) {
    length = std::bit_width(significand);
  } else {
    significand |= std::uint64_t{1} << 52;
  }
  return length - std::countr_zero(significand);
}

// A recorded value is a float (24 significant bits): times 10^p it is a double exactly, so the
// nearest integer, ties to even as printf rounds an exact half, gives the digits without the
// general conversion. False where the product would not be exact or too large for the integer;
// the general way writes those.
bool AppendFixedExactly(std::string& line, double value, int width, int precision) {
  if (precision < 0 || precision > kLargestExactPrecision) {
    return false;
  }
  const auto p = static_cast<std::size_t>(precision);
  const double scaled = value * static_cast<double>(kPowersOfTen[p]);
  constexpr double kLargestScaled = 0x1p62;
  if (!(std::fabs(scaled) < kLargestScaled)) {
    return false;
  }
  if (value != 0.0 && SignificantBits(value) + kBitsOfPowerOfFive[p] > kDoubleSignificantBits) {
    return false;
  }
  const double magnitude = std::fabs(scaled);
  auto whole = static_cast<std::uint64_t>(magnitude);
  const double fraction = magnitude - static_cast<double>(whole);
  if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)) {
    ++whole;
  }
  const auto unit = static_cast<std::uint64_t>(kPowersOfTen[p]);
  char digits[48];
  char* end = digits;
  if (std::signbit(value)) {
    *end++ = '-';
  }
  end = std::to_chars(end, digits + sizeof digits, whole / unit).ptr;
  if (precision > 0) {
    *end++ = '.';
    std::uint64_t decimals = whole % unit;
    for (int i = precision - 1; i >= 0; --i) {
      end[i] = static_cast<char>('0' + decimals % 10);
      decimals /= 10;
    }
    end += precision;
  }
  AppendPadded(line, std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
  return true;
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
  if (AppendFixedExactly(line, value, width, precision)) {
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

void AppendFixedZeroPadded(std::string& line, double value, int width, int precision) {
  if (!std::isfinite(value)) {
    AppendFixed(line, value, width, precision);
    return;
  }
  const std::size_t start = line.size();
  AppendFixed(line, value, 0, precision);
  const std::size_t length = line.size() - start;
  if (width > 0 && length < static_cast<std::size_t>(width)) {
    const std::size_t sign = line[start] == '-' ? 1 : 0;
    line.insert(start + sign, static_cast<std::size_t>(width) - length, '0');
  }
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
