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

bool IsWithin(double value, double lowest, double highest) {
  return std::isfinite(value) && value >= lowest && value <= highest;
}

// Rounds to the nearest whole number, halves away from zero: a session height of 171.5 becomes
// 172.
std::int16_t WholeNumber(float value) {
  return static_cast<std::int16_t>(std::lround(value));
}

}  // namespace

double VirtualPatient::PopulationCe50(double age) {
  return kPopulationCe50 * std::exp(kPopulationCe50AgeSlope * (age - kPopulationReferenceAge));
}

VirtualPatient VirtualPatient::Default(const CPkModel& session) {
  VirtualPatient patient;
  patient.drug = session.drug;
  patient.pkSet = session.pkSet;
  patient.weight_kg = session.weight;
  patient.height_cm = WholeNumber(session.height);
  patient.age_years = WholeNumber(session.age);
  patient.female = session.female != 0 ? 1 : 0;
  patient.heartFailure = session.heartFailure != 0 ? 1 : 0;
  patient.c0 = PopulationCe50(patient.age_years);
  return patient;
}

double VirtualPatient::DrugEffect(double ce) const {
  if (!(ce > 0.0)) {
    return 0.0;
  }
  const double steepness = (gammaAbove > 0.0 && ce >= c0) ? gammaAbove : gamma;
  const double rise = std::pow(ce, steepness);
  return rise / (std::pow(c0, steepness) + rise);
}

double VirtualPatient::CeForBis(double bis) const {
  if (bis >= e0) {
    return 0.0;
  }
  const double effect = (e0 - bis) / emax;
  if (!(effect < 1.0)) {
    return -1.0;
  }
  const double steepness = (gammaAbove > 0.0 && effect >= 0.5) ? gammaAbove : gamma;
  return c0 * std::pow(effect / (1.0 - effect), 1.0 / steepness);
}

double VirtualPatient::SuppressionRatio(double bis) {
  if (!(bis < kSuppressionBelowBis)) {
    return 0.0;
  }
  // The clamp matters for a BIS below 0: -3 would give 110 % and is held at 100.
  return std::clamp((kSuppressionBelowBis - bis) * 100.0 / kSuppressionBelowBis, 0.0, 100.0);
}

std::string VirtualPatient::Problem() const {
  if (!IsPositive(c0) || !IsPositive(gamma) || !IsPositive(e0) || !IsPositive(emax) ||
      !IsNonNegative(gammaAbove)) {
    return "c0, gamma, e0 and emax must be numbers above 0, gamma above 0 or 0";
  }
  if (emax > e0) {
    return "emax must not exceed e0";
  }
  for (const double factor : pkFactors) {
    if (!IsPositive(factor)) {
      return "the kinetic factors must be numbers above 0";
    }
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
  if (smoothing_s < 1 || smoothing_s > 60) {
    return "the smoothing window must be 1 to 60 seconds";
  }
  if (!IsPositive(weight_kg)) {
    return "the weight must be a number above 0";
  }
  if (!IsWithin(map0_mmHg, 30.0, 200.0) || !IsWithin(pulsePressure_mmHg, 10.0, 120.0) ||
      !IsWithin(hr0_per_min, 20.0, 220.0) || !IsWithin(spo2_percent, 50.0, 100.0) ||
      !IsWithin(etco2_percent, 0.0, 15.0) || !IsWithin(analgesiaIndex, 0.0, 100.0) ||
      nibpCycle_s < 30 || nibpCycle_s > 3600) {
    return "the physiology lies outside its ranges (MAP 30-200, pulse pressure 10-120 mmHg, "
           "heart rate 20-220/min, SpO2 50-100 %, EtCO2 0-15 %, analgesia index 0-100, NIBP "
           "cycle 30-3600 s)";
  }
  return {};
}

std::string VirtualPatient::Describe() const {
  char delay[64];
  if (ke0_per_min > 0.0) {
    std::snprintf(delay, sizeof delay, "ke0 %.4f /min", ke0_per_min);
  } else if (timeToPeak_min > 0.0) {
    std::snprintf(delay, sizeof delay, "time to peak %.2f min", timeToPeak_min);
  } else {
    std::snprintf(delay, sizeof delay, "effect site of the set");
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "Simulated patient: drug %d, set %d, weight %.1f kg, height %d cm, age %d, %s%s, "
                "%s, BIS c0 %.3f, gamma %.3f/%.3f, E0 %.1f, Emax %.1f, MAP %.0f, HR %.0f, "
                "noise %.2f over %d s, SQI dips %.1f/h, seed %u, a value every %d s",
                drug, pkSet, static_cast<double>(weight_kg), height_cm, age_years,
                female != 0 ? "female" : "male", heartFailure != 0 ? ", heart failure" : "", delay,
                c0, gamma, gammaAbove > 0.0 ? gammaAbove : gamma, e0, emax, map0_mmHg, hr0_per_min,
                noise, smoothing_s, sqiDipsPerHour, seed, updatePeriod_s);
  std::string line = text;
  if (!TypicalKinetics()) {
    line += ", kinetics of the set times";
    for (std::size_t q = 0; q < kPkFactors; ++q) {
      char factor[48];
      std::snprintf(factor, sizeof factor, " %s %.4f", kPkFactorNames[q], pkFactors[q]);
      line += factor;
    }
  }
  return line + "\n";
}

bool VirtualPatient::TypicalKinetics() const {
  return std::all_of(pkFactors.begin(), pkFactors.end(), [](double f) { return f == 1.0; });
}
