// The units in which the user enters boluses and infusion rates, and their conversions to and
// from the pump's ml and ml/h. "Amount unit" is the drug's mass unit (mg or ug), "small unit"
// the next smaller one (ug or ng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dose_units {

// Unit texts for a drug of unit type 0 (mg/ug) or 1 (ug/ng), in list order.
std::vector<std::string> BolusUnitTexts(std::int32_t unitType);
std::vector<std::string> RateUnitTexts(std::int32_t unitType);

// Bolus dose x in unit `index` to syringe volume (ml), and back.
double BolusToMl(std::int32_t index, double dose, double weightKg, double syringeConcentration);
double MlToBolus(std::int32_t index, double volumeMl, double weightKg, double syringeConcentration);

// Infusion rate x in unit `index` to pump rate (ml/h), and back. An unknown index converts as
// index 1 (amount per hour).
double RateToMlPerHour(std::int32_t index, double rate, double weightKg,
                       double syringeConcentration);
double MlPerHourToRate(std::int32_t index, double rateMlPerHour, double weightKg,
                       double syringeConcentration);

}  // namespace dose_units
