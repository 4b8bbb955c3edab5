#include "pk/dose_units.h"

#include <cstdio>

namespace dose_units {
namespace {

// Bolus unit indices.
constexpr std::int32_t kBolusAmount = 0;
constexpr std::int32_t kBolusAmountPerKg = 1;
constexpr std::int32_t kBolusSmallPerKg = 2;

// Rate unit indices.
constexpr std::int32_t kRateAmountPerMin = 0;
constexpr std::int32_t kRateAmountPerHour = 1;
constexpr std::int32_t kRateAmountPerKgMin = 2;
constexpr std::int32_t kRateSmallPerKgMin = 3;
constexpr std::int32_t kRateAmountPerKgHour = 4;

constexpr double kSmallPerAmount = 1000;
constexpr double kMinutesPerHour = 60;

struct UnitNames {
  const char* amount;
  const char* small;
};

UnitNames NamesOf(std::int32_t unitType) {
  return unitType == 0 ? UnitNames{"mg", "ug"} : UnitNames{"ug", "ng"};
}

std::string Format(const char* pattern, const char* unit) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, unit);
  return text;
}

// A per-kg or per-syringe conversion is meaningless without a positive divisor; answering 0
// keeps an infinite or undefined number from ever reaching a pump or a display.
double Divide(double numerator, double denominator) {
  return denominator > 0 ? numerator / denominator : 0;
}

// Amount per hour that one unit of the rate index stands for, per unit of rate.
double AmountPerHourFactor(std::int32_t index, double weightKg) {
  switch (index) {
    case kRateAmountPerMin:
      return kMinutesPerHour;
    case kRateAmountPerKgMin:
      return weightKg * kMinutesPerHour;
    case kRateSmallPerKgMin:
      return weightKg * kMinutesPerHour / kSmallPerAmount;
    case kRateAmountPerKgHour:
      return weightKg;
    case kRateAmountPerHour:
    default:
      return 1;
  }
}

// Amount that one unit of the bolus index stands for.
double AmountFactor(std::int32_t index, double weightKg) {
  switch (index) {
    case kBolusAmountPerKg:
      return weightKg;
    case kBolusSmallPerKg:
      return weightKg / kSmallPerAmount;
    case kBolusAmount:
    default:
      return 1;
  }
}

}  // namespace

std::vector<std::string> BolusUnitTexts(std::int32_t unitType) {
  const UnitNames names = NamesOf(unitType);
  return {Format("%s", names.amount), Format("%s/kg", names.amount), Format("%s/kg", names.small)};
}

std::vector<std::string> RateUnitTexts(std::int32_t unitType) {
  const UnitNames names = NamesOf(unitType);
  return {Format("%s/min", names.amount), Format("%s/hour", names.amount),
          Format("%s/kg/min", names.amount), Format("%s/kg/min", names.small),
          Format("%s/kg/hour", names.amount)};
}

double BolusToMl(std::int32_t index, double dose, double weightKg, double syringeConcentration) {
  return Divide(dose * AmountFactor(index, weightKg), syringeConcentration);
}

double MlToBolus(std::int32_t index, double volumeMl, double weightKg,
                 double syringeConcentration) {
  return Divide(volumeMl * syringeConcentration, AmountFactor(index, weightKg));
}

double RateToMlPerHour(std::int32_t index, double rate, double weightKg,
                       double syringeConcentration) {
  return Divide(rate * AmountPerHourFactor(index, weightKg), syringeConcentration);
}

double MlPerHourToRate(std::int32_t index, double rateMlPerHour, double weightKg,
                       double syringeConcentration) {
  return Divide(rateMlPerHour * syringeConcentration, AmountPerHourFactor(index, weightKg));
}

}  // namespace dose_units
