/*
 * Carries a virtual patient from its making to its use: Default derives one from the session's
 * model and BIS prior, Problem rejects values the curves cannot work with, and Describe puts the
 * values into one line. The curve functions keep no state and check no parameters themselves, so
 * Problem has to pass before their results mean anything.
 */
#include "devices/monitors/virtual_patient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pk/pk_model.h"

namespace {

bool IsPositive(double value) {
  return std::isfinite(value) && value > 0.0;
}

bool IsNonNegative(double value) {
  return std::isfinite(value) && value >= 0.0;
}

// Rounds to the nearest whole number, halves away from zero: a session height of 171.5 becomes
// 172.
std::int16_t WholeNumber(float value) {
  return static_cast<std::int16_t>(std::lround(value));
}

}  // namespace

VirtualPatient VirtualPatient::Default(const CPkModel& session, const HillParameters& bisPrior) {
  VirtualPatient patient;
  patient.drug = session.drug;
  patient.pkSet = session.pkSet;
  patient.weight_kg = session.weight;
  patient.height_cm = WholeNumber(session.height);
  patient.age_years = WholeNumber(session.age);
  patient.female = session.female != 0 ? 1 : 0;
  patient.heartFailure = session.heartFailure != 0 ? 1 : 0;
  const double priorC0 = bisPrior[HillParameters::kC0];
  const double priorGamma = bisPrior[HillParameters::kGamma];
  // The fallback replaces the prior before the factor applies: a prior of 3.0 gives 3.9, an
  // unusable one 4.0 * 1.3 = 5.2.
  patient.c0 = (IsPositive(priorC0) ? priorC0 : kPriorC0) * kC0FromPrior;
  patient.gamma = IsPositive(priorGamma) ? priorGamma : kPriorGamma;
  return patient;
}

double VirtualPatient::DrugEffect(double ce) const {
  // Written as a negation so that NaN also counts as no drug; a negative base with a fractional
  // gamma would make pow return NaN.
  if (!(ce > 0.0)) {
    return 0.0;
  }
  // With c0 5.2 and gamma 1, a ce of 2.6 gives 2.6 / 7.8 = 1/3, so BIS 95 - 75 / 3 = 70.
  const double rise = std::pow(ce, gamma);
  return rise / (std::pow(c0, gamma) + rise);
}

double VirtualPatient::SuppressionRatio(double bis) {
  if (!(bis < kSuppressionBelowBis)) {
    return 0.0;
  }
  // The clamp matters for a BIS below 0: -3 would give 110 % and is held at 100.
  return std::clamp((kSuppressionBelowBis - bis) * 100.0 / kSuppressionBelowBis, 0.0, 100.0);
}

std::string VirtualPatient::Problem() const {
  if (!IsPositive(c0) || !IsPositive(gamma) || !IsPositive(e0) || !IsPositive(emax)) {
    return "c0, gamma, e0 and emax must be numbers above 0";
  }
  // As the drug effect never exceeds 1, this keeps the BIS curve from falling below 0.
  if (emax > e0) {
    return "emax must not exceed e0";
  }
  if (!IsNonNegative(ke0_per_min) || !IsNonNegative(timeToPeak_min)) {
    return "ke0 and the time to peak must be numbers of 0 or more";
  }
  if (ke0_per_min > 0.0 && timeToPeak_min > 0.0) {
    return "ke0 and the time to peak both set the effect-site delay: give only one of them";
  }
  if (!IsNonNegative(noise) || !IsNonNegative(sqiDipsPerHour)) {
    return "noise and SQI dips must be numbers of 0 or more";
  }
  if (updatePeriod_s < 1 || updatePeriod_s > 60) {
    return "the update period must be 1 to 60 seconds";
  }
  if (!IsPositive(weight_kg)) {
    return "the weight must be a number above 0";
  }
  return {};
}

std::string VirtualPatient::Describe() const {
  char delay[64];
  // Same meaning as in Problem: a delay of 0 is not set, and with both at 0 the parameter set's
  // own applies.
  if (ke0_per_min > 0.0) {
    std::snprintf(delay, sizeof delay, "ke0 %.4f /min", ke0_per_min);
  } else if (timeToPeak_min > 0.0) {
    std::snprintf(delay, sizeof delay, "time to peak %.2f min", timeToPeak_min);
  } else {
    std::snprintf(delay, sizeof delay, "effect site of the set");
  }
  char text[400];
  std::snprintf(text, sizeof text,
                "Simulated patient: drug %d, set %d, weight %.1f kg, height %d cm, age %d, %s%s, "
                "%s, BIS c0 %.3f, gamma %.3f, E0 %.1f, Emax %.1f, noise %.2f, SQI dips %.1f/h, "
                "seed %u, a value every %d s\n",
                drug, pkSet, static_cast<double>(weight_kg), height_cm, age_years,
                female != 0 ? "female" : "male", heartFailure != 0 ? ", heart failure" : "", delay,
                c0, gamma, e0, emax, noise, sqiDipsPerHour, seed, updatePeriod_s);
  return text;
}
