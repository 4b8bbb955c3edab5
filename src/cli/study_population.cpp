#include "cli/study_population.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/study_random.h"
#include "devices/monitors/virtual_patient.h"
#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "pk/population_check.h"
#include "pk/studied_populations.h"

namespace cli {

namespace {

constexpr std::int32_t kPropofol = 7;

// Inter-individual variability of propofol, as the variances (omega squared) of log-normal
// departures from the typical value, from Eleveld DJ, Colin P, Absalom AR, Struys MMRF,
// Pharmacokinetic-pharmacodynamic model for propofol for broad application in anaesthesia and
// sedation, Br J Anaesth 2018;120:942-59 (its table of final estimates).
// Kinetics, in the order of StudyPatient::kPkQuantityNames: V1, V2, V3, CL, Q2, Q3.
constexpr std::array<double, StudyPatient::kPkQuantities> kPropofolPkOmega2 = {0.610, 0.565, 0.597,
                                                                               0.265, 0.346, 0.209};
// The BIS curve of the same paper, with the two steepnesses of the virtual patient's curve
// (virtual_patient.h): Ce50 3.08 ug/ml, baseline BIS 93, and the variances of Ce50, of ke0 and
// of the baseline.
constexpr double kPropofolCe50 = VirtualPatient::kPopulationCe50;
constexpr double kPropofolBaseline = VirtualPatient::kPopulationE0;
constexpr double kPropofolCe50Omega2 = 0.242;
constexpr double kPropofolKe0Omega2 = 0.702;
constexpr double kPropofolBaselineOmega2 = 0.00230;
// BIS cannot exceed 100; the curve falls all the way to 0 in the paper's model (Emax = E0).
constexpr double kHighestBis = 100.0;

// Covariate ranges where the set's paper gives none: adults from 18 to 80 years, 45 to 120 kg,
// 150 to 195 cm; children (a set fitted on people younger than 18) 95 to 160 cm.
constexpr StudyPopulation::Range kAdultAge = {18, 80, false};
constexpr StudyPopulation::Range kAdultWeight = {45, 120, false};
constexpr StudyPopulation::Range kAdultHeight = {150, 195, false};
constexpr StudyPopulation::Range kChildHeight = {95, 160, false};
constexpr double kAdultAge_years = 18;
// Adults drawn evenly over weight and height include bodies that nobody has (44 kg at 191 cm):
// adults are kept to a body mass index of 16 to 40 kg/m^2.
constexpr double kLowestAdultBmi = 16.0;
constexpr double kHighestAdultBmi = 40.0;
// Draws of one patient before the study gives up on the population.
constexpr int kMostAttempts = 1000;

StudyPopulation::Range StudiedRangeOf(const studied_populations::StudiedPopulation* row,
                                      studied_populations::Covariate covariate,
                                      const StudyPopulation::Range& fallback) {
  if (row != nullptr) {
    for (const studied_populations::StudiedRange& range : row->ranges) {
      if (range.covariate == covariate) {
        // A high limit that lies outside ("under 1 year") keeps the whole numbers below it.
        return {range.low, range.belowHigh ? range.high - 1 : range.high, true};
      }
    }
  }
  return fallback;
}

double LogNormal(StudyRandom& random, double typical, double omega2) {
  return typical * std::exp(std::sqrt(omega2) * random.Normal());
}

std::string RangeText(const char* name, const StudyPopulation::Range& range, const char* unit) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %g to %g %s (%s)\n", name, range.low, range.high, unit,
                range.fromStudy ? "the set's studied population" : "the study's default");
  return text;
}

}  // namespace

std::optional<StudyPopulation> StudyPopulation::For(std::int32_t drug, std::int32_t pkSet,
                                                    std::string& problem) {
  if (drug != kPropofol) {
    problem = "no published inter-individual variability is held for " +
              std::string(drug_catalogue::ListText(drug)) + "; studies run with propofol";
    return std::nullopt;
  }
  StudyPopulation population(drug, pkSet);
  const studied_populations::StudiedPopulation* row = studied_populations::Find(drug, pkSet);
  if (row != nullptr) {
    population.studied_ = std::string(row->population);
  }
  using studied_populations::Covariate;
  population.age_ = StudiedRangeOf(row, Covariate::kAge, kAdultAge);
  population.weight_ = StudiedRangeOf(row, Covariate::kWeight, kAdultWeight);
  const bool children = population.age_.high < kAdultAge_years;
  population.height_ =
      StudiedRangeOf(row, Covariate::kHeight, children ? kChildHeight : kAdultHeight);
  return population;
}

std::optional<StudyPatient> StudyPopulation::Draw(std::uint64_t seed, std::int64_t index,
                                                  std::string& problem) const {
  StudyRandom random(seed, static_cast<std::uint64_t>(index));
  StudyPatient patient;
  patient.index = index;
  bool admitted = false;
  for (int attempt = 0; attempt < kMostAttempts && !admitted; ++attempt) {
    patient.age_years =
        static_cast<std::int32_t>(random.Whole(static_cast<std::int64_t>(std::ceil(age_.low)),
                                               static_cast<std::int64_t>(std::floor(age_.high))));
    patient.weight_kg = std::round(random.Uniform(weight_.low, weight_.high) * 10.0) / 10.0;
    patient.height_cm = static_cast<std::int32_t>(
        random.Whole(static_cast<std::int64_t>(std::ceil(height_.low)),
                     static_cast<std::int64_t>(std::floor(height_.high))));
    patient.female = random.Uniform() < 0.5;
    admitted = Admissible(patient);
  }
  if (!admitted) {
    problem = "patient " + std::to_string(index) + ": no drawn body passed the population check";
    return std::nullopt;
  }
  // The departures are drawn in a fixed order from the patient's own stream, so that a patient
  // keeps its numbers whatever else the study holds.
  for (std::size_t q = 0; q < StudyPatient::kPkQuantities; ++q) {
    patient.pkFactors[q] = LogNormal(random, 1.0, kPropofolPkOmega2[q]);
  }
  patient.c0 = LogNormal(random, kPropofolCe50, kPropofolCe50Omega2);
  patient.ke0_per_min = LogNormal(random, TypicalKe0(patient), kPropofolKe0Omega2);
  patient.e0 = std::min(LogNormal(random, kPropofolBaseline, kPropofolBaselineOmega2), kHighestBis);
  patient.emax = patient.e0;
  patient.gamma = VirtualPatient::kPopulationGamma;
  patient.gammaAbove = VirtualPatient::kPopulationGammaAbove;
  patient.noiseSeed = static_cast<std::uint32_t>(random.NextBits() >> 32);
  return patient;
}

bool StudyPopulation::Admissible(const StudyPatient& patient) const {
  if (patient.age_years >= kAdultAge_years) {
    const double metres = patient.height_cm / 100.0;
    const double bmi = patient.weight_kg / (metres * metres);
    if (bmi < kLowestAdultBmi || bmi > kHighestAdultBmi) {
      return false;
    }
  }
  CPkModel model;
  model.SetPatient("", static_cast<std::int16_t>(patient.height_cm), patient.female ? 1 : 0,
                   static_cast<std::int16_t>(patient.age_years),
                   static_cast<float>(patient.weight_kg), 0, drug_, pkSet_, 10, 0.0f);
  std::string refusal;
  return model.CheckPopulation(refusal) == CPopulationCheck::kWithinPopulation;
}

// The set's own equilibration rate for the patient, as the simulated patient would take it
// without one of its own.
double StudyPopulation::TypicalKe0(const StudyPatient& patient) const {
  CPkModel model;
  model.SetPatient("", static_cast<std::int16_t>(patient.height_cm), patient.female ? 1 : 0,
                   static_cast<std::int16_t>(patient.age_years),
                   static_cast<float>(patient.weight_kg), 0, drug_, pkSet_, 10, 0.0f);
  if (model.hasEffectSite == 0 || model.Initialize("", "") < 0 || !(model.ke0_per_min > 0.0)) {
    return VirtualPatient::kFallbackKe0_per_min;
  }
  return model.ke0_per_min;
}

std::string StudyPopulation::Describe() const {
  std::string text =
      "population: " + std::string(drug_catalogue::ListText(drug_)) + ", set " +
      std::to_string(pkSet_) +
      (studied_.empty() ? std::string(" (no studied population stated)") : ", " + studied_) + "\n";
  text += RangeText("age", age_, "years");
  text += RangeText("weight", weight_, "kg");
  text += RangeText("height", height_, "cm");
  text +=
      "variability: Eleveld et al., Br J Anaesth 2018;120:942-59 (log-normal; omega^2 V1 0.610, "
      "V2 0.565, V3 0.597, CL 0.265, Q2 0.346, Q3 0.209; Ce50 3.08 ug/ml, 0.242; ke0 the set's, "
      "0.702; baseline BIS 93, 0.00230; gamma 1.47 below Ce50, 1.89 from it on)\n";
  return text;
}

}  // namespace cli
