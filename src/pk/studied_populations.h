// The populations the published parameter sets were fitted on, as far as their papers state
// them: per set the covariate ranges of the people studied and why the set's formulas go
// wrong outside them, and whether the set uses the James lean body mass. A set without a row
// has no stated population here (animal studies, sets whose papers give no covariate range)
// and is not held to one.
//
// Internal to the population check (population_check.cpp reads these rows).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace studied_populations {

enum class Covariate { kAge, kWeight, kHeight, kBodyMassIndex };

// One covariate's studied range, limits included unless `belowHigh` says the high limit itself
// lies outside (an age "under 1 year").
struct StudiedRange {
  Covariate covariate;
  double low;
  double high;
  bool belowHigh = false;
};

struct StudiedPopulation {
  std::int32_t drug;
  std::int32_t pkSet;
  // Who was studied and where it was published, as the refusal names it.
  std::string_view population;
  std::span<const StudiedRange> ranges;
  // What goes wrong with the set's formulas outside its ranges.
  std::string_view why;
  // The set's formulas take the lean body mass of the James formula.
  bool usesJamesLeanBodyMass;
};

// The row of drug and pkSet, or none.
const StudiedPopulation* Find(std::int32_t drug, std::int32_t pkSet);

// Every row, for the tests.
std::span<const StudiedPopulation> All();

}  // namespace studied_populations
