#include "files/line_number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Fixed(double value) {
  std::string line;
  line_format::AppendFixed(line, value, 5, 2);
  return line;
}

std::string Printf(const char* format, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST(LineNumberFormat, FixedFieldsAsTheRecordingsHaveThem) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, " 0.00"},
      {-0.0, "-0.00"},
      {4.0, " 4.00"},
      {-1.0, "-1.00"},
      {0.125, " 0.12"},
      {0.375, " 0.38"},  // binary ties round even
      {2.675, " 2.67"},
      {-0.001, "-0.00"},
      {99.995, "100.00"},
      {1200.0, "1200.00"},
      {12345.678, "12345.68"},
      {std::numeric_limits<double>::quiet_NaN(), "  nan"},
      {-std::numeric_limits<double>::quiet_NaN(), " -nan"},
      {std::numeric_limits<double>::infinity(), "  inf"},
      {-std::numeric_limits<double>::infinity(), " -inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fixed(c.value), c.text) << c.value;
  }
  EXPECT_EQ(Fixed(1e300), Printf("%5.2f", 1e300));
}

// The C library is the reference: a recording written either way reads the same, byte for byte.
TEST(LineNumberFormat, FixedFieldsMatchPrintfOverEveryMagnitude) {
  std::mt19937_64 random(20261230);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-6, 7);
  for (int i = 0; i < 200000; ++i) {
    const float value = static_cast<float>(mantissa(random) * std::pow(10.0, exponent(random)));
    ASSERT_EQ(Fixed(value), Printf("%5.2f", value)) << value;
  }
}

// Widths and precisions other than the data line's, over values a float holds exactly, halves
// that must round to even, and doubles whose products by a power of ten are not exact.
TEST(LineNumberFormat, FixedFieldsMatchPrintfAtEveryPrecision) {
  const double values[] = {0.5,      1.5,    2.5,     -2.5,       0.25f, 1e-7f,
                           3.14159f, 1e9f,   1e15,    0.1,        2.675, 1e-320,
                           -1e-320,  4.5e15, 123.456, 65536.125f, 1e18f, -7.0625f};
  for (int precision = 0; precision <= 10; ++precision) {
    for (const double value : values) {
      std::string line;
      line_format::AppendFixed(line, value, 8, precision);
      char format[16];
      std::snprintf(format, sizeof format, "%%8.%df", precision);
      ASSERT_EQ(line, Printf(format, value)) << value << " precision " << precision;
    }
  }
}

TEST(LineNumberFormat, IntegersAndStateWords) {
  std::string line;
  line_format::AppendInteger(line, -3);
  line += ',';
  line_format::AppendInteger(line, 86400);
  line += ',';
  line_format::AppendHexUpper(line, 0x8A0Fu);
  line += ',';
  line_format::AppendHexUpper(line, 0);
  EXPECT_EQ(line, "-3,86400,8A0F,0");
}

}  // namespace
