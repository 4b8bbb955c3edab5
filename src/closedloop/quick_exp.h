// An exponential for the quick sum of the Bayesian objective (bayes_quick_sum.h): inline and
// without the special cases of the library's, so a loop over many arguments runs without a call
// per value, and with a proven bound on its error, which is all the quick sum needs, as it
// certifies every value it gives.
//
// exp(x) = 2^m 2^(j/64) exp(r), with 64 m + j the integer nearest to 64 x / ln 2 and
// |r| <= ln 2 / 128; exp(r) is its Taylor polynomial of degree 5. On that interval the
// polynomial's remainder is below 4e-17 of the value, its evaluation in double adds below
// 5e-16, the table of 2^(j/64) (worked out in long double when the program is compiled)
// and the product one unit of rounding each, the reduction below 1e-18; 2^m is exact. So the
// relative error stays below 1.5e-15, and kQuickExpError (2^-46, about 1.4e-14) holds with
// room to spare.
//
// Threads: pure; callable from any thread.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// |QuickExp(x) - exp(x)| <= kQuickExpError * exp(x) for |x| <= kQuickExpLimit.
inline constexpr double kQuickExpError = 0x1p-46;
// Beyond this exp(x) would come near the ends of the double range; the caller takes the
// library's exp there.
inline constexpr double kQuickExpLimit = 700.0;

namespace quick_exp_detail {

inline constexpr int kTableBits = 6;
inline constexpr int kTableSize = 1 << kTableBits;

// 2^(j/64) = exp(j ln 2 / 64) by its Taylor series in long double; the terms fall below the
// last bit of a double long before the fortieth.
constexpr std::array<double, kTableSize> PowersOfTwoTable() {
  constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
  std::array<double, kTableSize> table{};
  for (int j = 0; j < kTableSize; ++j) {
    const long double y = kLn2 * static_cast<long double>(j) / kTableSize;
    long double term = 1.0L;
    long double sum = 1.0L;
    for (int i = 1; i < 40; ++i) {
      term = term * y / static_cast<long double>(i);
      sum += term;
    }
    table[static_cast<std::size_t>(j)] = static_cast<double>(sum);
  }
  return table;
}

inline constexpr std::array<double, kTableSize> kPowersOfTwo = PowersOfTwoTable();

}  // namespace quick_exp_detail

// exp(x) for |x| <= kQuickExpLimit (any other argument gives a meaningless number).
inline double QuickExp(double x) {
  using quick_exp_detail::kTableBits;
  using quick_exp_detail::kTableSize;
  constexpr double kScaledLog2e = 1.4426950408889634074 * kTableSize;
  // ln 2 / 64 in two parts; the high part has 32 significant bits, so k * kStepHigh is exact
  // for every k here and so, for the k nearest to 64 x / ln 2, is x - k * kStepHigh.
  constexpr double kStepHigh = 0x1.62e42feep-1 / kTableSize;
  constexpr double kStepLow = 0x1.a39ef35793c76p-33 / kTableSize;
  // Adding 1.5 * 2^52 rounds to an integer, held in the low bits of the sum's representation.
  constexpr double kRoundingShift = 0x1.8p52;
  const double shifted = x * kScaledLog2e + kRoundingShift;
  const double k = shifted - kRoundingShift;
  const double r = (x - k * kStepHigh) - k * kStepLow;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(shifted);
  const std::size_t j = static_cast<std::size_t>(bits & (kTableSize - 1));
  // The bits above the table index, plus the exponent bias, are the exponent field of 2^m
  // (|m| <= 1010 here, so the field is neither 0 nor full and the sign bit stays clear).
  const std::uint64_t exponent = ((bits >> kTableBits) + 1023u) << 52;
  // The polynomial in three independent parts, so that they are worked out side by side.
  const double r2 = r * r;
  const double p =
      (1.0 + r) + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0) + r * (1.0 / 120.0)));
  return quick_exp_detail::kPowersOfTwo[j] * p * std::bit_cast<double>(exponent);
}
