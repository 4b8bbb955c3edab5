// The named virtual patients: a small library for rehearsals and drills, each a VirtualPatient
// with covariates and a BIS curve of its own (drug and parameter set stay those of the caller).
//
//   typical    40 years, 70 kg, 170 cm, male: the population curve (VirtualPatient)
//   sensitive  the typical patient with 60 % of the population's c0 (BIS 50 at 1.6 ug/ml)
//   resistant  the typical patient with 160 % of it (BIS 50 at 4.3 ug/ml)
//   steep      the typical patient with a steepness of 3.5 throughout (BIS 50 at 2.9 ug/ml)
//   elderly    80 years, 62 kg, 160 cm, female: c0 of the population at 80, MAP 100, HR 64
//   obese      45 years, 125 kg, 172 cm, male: c0 of the population at 45, MAP 100
//
// Threads: pure functions, safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "devices/monitors/virtual_patient.h"

namespace virtual_patient_library {

inline constexpr double kSensitiveC0Share = 0.6;
inline constexpr double kResistantC0Share = 1.6;
inline constexpr double kSteepGamma = 3.5;

// The names in the order above.
std::span<const std::string_view> Names();

// The patient of `name` (any case), starting from `base` (its drug, set, monitor and seed are
// kept); none for a name the library does not hold.
std::optional<VirtualPatient> Named(std::string_view name, const VirtualPatient& base = {});

}  // namespace virtual_patient_library
