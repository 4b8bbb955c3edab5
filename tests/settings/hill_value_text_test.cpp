#include "settings/hill_value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "pk/hill_parameters.h"

namespace {

constexpr float kOld = 7.0f;

HillParameters OldRow() {
  HillParameters row;
  row.value.fill(kOld);
  return row;
}

// Entries in text order: C0, gamma, E0, Emax, ke0.
std::array<float, 5> InTextOrder(const HillParameters& row) {
  return {row[HillParameters::kC0], row[HillParameters::kGamma], row[HillParameters::kE0],
          row[HillParameters::kEmax], row[HillParameters::kKe0]};
}

TEST(HillValueTextTest, ValuesAreTakenUpToTheFirstUnusableNumber) {
  const struct {
    const char* text;
    int taken;
    std::array<float, 5> expected;
  } cases[] = {
      {"1\t2\t3\t4\t5", 5, {1, 2, 3, 4, 5}},
      {"1 2\t\t3\n4 +5 6", 5, {1, 2, 3, 4, 5}},
      {"1.5\t-2", 2, {1.5f, -2, kOld, kOld, kOld}},
      {"", 0, {kOld, kOld, kOld, kOld, kOld}},
      {"1\tabc\t3\t4\t5", 1, {1, kOld, kOld, kOld, kOld}},
      {"1\t2\tnan\t4\t5", 2, {1, 2, kOld, kOld, kOld}},
      {"inf\t2\t3\t4\t5", 0, {kOld, kOld, kOld, kOld, kOld}},
      {"1\t-infinity", 1, {1, kOld, kOld, kOld, kOld}},
      {"1\t1e39\t3", 1, {1, kOld, kOld, kOld, kOld}},
      {"1\t1e-50\t3", 1, {1, kOld, kOld, kOld, kOld}},
      {"4.\t.5", 2, {4, 0.5f, kOld, kOld, kOld}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HillParameters row = OldRow();
    EXPECT_EQ(settings::ReadHillValues(c.text, row), c.taken);
    EXPECT_EQ(InTextOrder(row), c.expected);
    EXPECT_EQ(row.value[0], kOld);
  }
}

TEST(HillValueTextTest, VariancesMustBePositiveAndTheSixthIsTheSampleVariance) {
  const struct {
    const char* text;
    int taken;
    std::array<float, 5> expected;
    float sample;
  } cases[] = {
      {"1\t2\t3\t4\t5\t6", 6, {1, 2, 3, 4, 5}, 6},
      {"1\t2\t3\t4\t5", 5, {1, 2, 3, 4, 5}, kOld},
      {"1\t2\t0\t4\t5\t6", 2, {1, 2, kOld, kOld, kOld}, kOld},
      {"1\t2\t3\t4\t5\t-6", 5, {1, 2, 3, 4, 5}, kOld},
      {"1\t2\t3\t4\tnan\t6", 4, {1, 2, 3, 4, kOld}, kOld},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HillParameters row = OldRow();
    float sample = kOld;
    EXPECT_EQ(settings::ReadHillVariances(c.text, row, sample), c.taken);
    EXPECT_EQ(InTextOrder(row), c.expected);
    EXPECT_EQ(sample, c.sample);
  }
}

TEST(HillValueTextTest, WrittenInTextOrderWithSixDecimals) {
  HillParameters row;
  row[HillParameters::kC0] = 4.0f;
  row[HillParameters::kGamma] = 1.0f;
  row[HillParameters::kEmax] = 90.0f;
  row[HillParameters::kKe0] = 0.417f;
  row[HillParameters::kE0] = 100.0f;
  EXPECT_EQ(settings::FormatHillValues(row), "4.000000\t1.000000\t100.000000\t90.000000\t0.417000");
  // The widest number a table can hold is written whole.
  const std::string widest = settings::FormatHillVariances(row, -std::numeric_limits<float>::max());
  EXPECT_EQ(widest,
            "4.000000\t1.000000\t100.000000\t90.000000\t0.417000\t"
            "-340282346638528859811704183484516925440.000000");

  HillParameters back;
  EXPECT_EQ(settings::ReadHillValues(settings::FormatHillValues(row), back), 5);
  EXPECT_EQ(back.value, row.value);
}

}  // namespace
