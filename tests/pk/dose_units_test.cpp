#include "pk/dose_units.h"

#include <gtest/gtest.h>

namespace {

using dose_units::BolusToMl;
using dose_units::MlPerHourToRate;
using dose_units::MlToBolus;
using dose_units::RateToMlPerHour;

TEST(DoseUnitsTest, ListsOfBothUnitTypes) {
  EXPECT_EQ(dose_units::BolusUnitTexts(0), (std::vector<std::string>{"mg", "mg/kg", "ug/kg"}));
  EXPECT_EQ(dose_units::BolusUnitTexts(1), (std::vector<std::string>{"ug", "ug/kg", "ng/kg"}));
  EXPECT_EQ(
      dose_units::RateUnitTexts(0),
      (std::vector<std::string>{"mg/min", "mg/hour", "mg/kg/min", "ug/kg/min", "mg/kg/hour"}));
  EXPECT_EQ(
      dose_units::RateUnitTexts(1),
      (std::vector<std::string>{"ug/min", "ug/hour", "ug/kg/min", "ng/kg/min", "ug/kg/hour"}));
}

struct RateCase {
  std::int32_t index;
  double rate;
  double weightKg;
  double syringe;
  double mlPerHour;
};

// Expected pump rates worked out by hand from the unit definitions.
const RateCase kRateCases[] = {
    {3, 1, 70, 5, 0.84},      // 1 ng/kg/min, 5 ug/ml: 70 * 0.06 / 5
    {3, 100, 70, 10, 42},     // 100 ug/kg/min of a 10 mg/ml syringe
    {0, 2, 70, 10, 12},       // 2 mg/min: 120 mg/h
    {1, 50, 70, 10, 5},       // 50 mg/hour
    {2, 0.25, 70, 20, 52.5},  // 0.25 ug/kg/min of a 20 ug/ml syringe: 1050 ug/h
    {4, 6, 80, 10, 48},       // 6 mg/kg/hour
    {7, 50, 70, 10, 5},       // an unknown unit counts as amount per hour
    {-1, 50, 70, 10, 5},      // so does a negative one
};

TEST(DoseUnitsTest, RatesToPumpRateAndBack) {
  for (const RateCase& c : kRateCases) {
    SCOPED_TRACE(c.index);
    EXPECT_NEAR(RateToMlPerHour(c.index, c.rate, c.weightKg, c.syringe), c.mlPerHour, 1e-12);
    EXPECT_NEAR(MlPerHourToRate(c.index, c.mlPerHour, c.weightKg, c.syringe), c.rate, 1e-12);
  }
}

struct BolusCase {
  std::int32_t index;
  double dose;
  double weightKg;
  double syringe;
  double ml;
};

const BolusCase kBolusCases[] = {
    {0, 100, 70, 10, 10},    // 100 mg of 10 mg/ml
    {1, 2, 70, 10, 14},      // 2 mg/kg
    {2, 1000, 70, 50, 1.4},  // 1000 ng/kg of 50 ug/ml: 70 ug
    {2, 500, 80, 1, 40},     // 500 ug/kg of 1 mg/ml
};

TEST(DoseUnitsTest, BolusToVolumeAndBack) {
  for (const BolusCase& c : kBolusCases) {
    SCOPED_TRACE(c.index);
    EXPECT_NEAR(BolusToMl(c.index, c.dose, c.weightKg, c.syringe), c.ml, 1e-12);
    EXPECT_NEAR(MlToBolus(c.index, c.ml, c.weightKg, c.syringe), c.dose, 1e-12);
  }
}

// Without a syringe concentration or a weight the conversion has no answer; 0 keeps an
// infinite rate from reaching a pump.
TEST(DoseUnitsTest, NoDivisorGivesZeroNotInfinity) {
  EXPECT_EQ(RateToMlPerHour(1, 50, 70, 0), 0);
  EXPECT_EQ(BolusToMl(0, 5, 70, 0), 0);
  EXPECT_EQ(MlPerHourToRate(2, 10, 0, 10), 0);
  EXPECT_EQ(MlToBolus(1, 10, 0, 10), 0);
  EXPECT_EQ(MlPerHourToRate(1, 10, 0, 10), 100);  // per hour needs no weight
}

}  // namespace
