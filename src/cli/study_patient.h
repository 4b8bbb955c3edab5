// StudyPatient: one virtual patient of a study as the population drew it — who the patient is
// (the covariates the parameter set reads) and how the patient's body departs from the typical
// one of the population (the kinetics' factors and the concentration-effect curve). Which of
// these the session's patient carries out is the patient model's business (study_patient_model.h).
//
// Threads: a plain value.
#pragma once

#include <array>
#include <cstdint>

namespace cli {

struct StudyPatient {
  // The kinetic quantities that vary between people, in the order of kPkQuantityNames.
  static constexpr std::size_t kPkQuantities = 6;
  static constexpr std::array<const char*, kPkQuantities> kPkQuantityNames = {"v1", "v2", "v3",
                                                                              "cl", "q2", "q3"};

  std::int64_t index = 0;

  // Covariates as the session takes them: kg to 0.1, whole cm, whole years.
  double weight_kg = 70.0;
  std::int32_t height_cm = 170;
  std::int32_t age_years = 40;
  bool female = false;

  // The individual's kinetic quantity divided by the population's for the same covariates.
  std::array<double, kPkQuantities> pkFactors = {1, 1, 1, 1, 1, 1};

  // The effect site and the BIS curve: equilibration rate (1/min), the concentration of half
  // effect (the drug's concentration unit), steepness below and from c0 on, BIS without drug
  // and its largest fall.
  double ke0_per_min = 0.0;
  double c0 = 0.0;
  double gamma = 0.0;
  double gammaAbove = 0.0;
  double e0 = 0.0;
  double emax = 0.0;

  // The seed of the patient's measurement noise.
  std::uint32_t noiseSeed = 0;
};

}  // namespace cli
