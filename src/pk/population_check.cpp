#include "pk/population_check.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "pk/studied_populations.h"
#include "platform/text_format.h"

namespace {

using studied_populations::Covariate;
using studied_populations::StudiedPopulation;
using studied_populations::StudiedRange;

// The James lean body mass, a W - b (W/H)^2 (W kg, H cm), is largest at W = a H^2 / (2 b):
// past that weight it falls again, below zero in the end. As a body mass index W / (H/100)^2
// that maximum is a * 10^4 / (2 b) for every height.
constexpr double kJamesMaleA = 1.1, kJamesMaleB = 128;
constexpr double kJamesFemaleA = 1.07, kJamesFemaleB = 148;

// Plausible constants of an intravenous kinetic set: wide enough for every intravenous set of
// the catalogue (its central volume per kg of a 70 kg patient), narrow enough to catch the
// gross slips: litres for litres per kg, millilitres for litres, a constant per hour or per
// second where per minute is meant when that puts it 60 times past a limit.
struct PlausibleRange {
  std::string_view quantity;
  std::string_view unit;
  int line;  // of the kinetic file
  double low, high;
};
constexpr PlausibleRange kCentralVolumePerKg{"Vc", "litres per kg", 11, 0.01, 5};
constexpr PlausibleRange kRateConstants[] = {
    {"k10", "/min", 12, 0.0005, 2}, {"k12", "/min", 13, 0, 5}, {"k13", "/min", 14, 0, 5},
    {"k21", "/min", 15, 0, 2},      {"k31", "/min", 16, 0, 2},
};
constexpr PlausibleRange kEffectSiteRate{"ke0", "/min", 17, 0.01, 5};

using text_format::Format;

template <std::size_t N>
std::string TextOf(const char (&buffer)[N]) {
  return std::string(buffer, strnlen(buffer, N));
}

// "Propofol, set "Schnider kinetics"": how every refusal begins. The external drug is named as
// its kinetic file names it.
std::string SetName(const CPkModel& m) {
  std::string drug(drug_catalogue::ListText(m.drug));
  if (m.drug == drug_catalogue::kExternal) {
    std::string name = TextOf(m.drugName);
    name.erase(name.find_last_not_of(' ') + 1);
    drug = "External drug \"" + name + "\"";
  }
  return drug + ", set \"" + TextOf(m.setLabel) + "\"";
}

double BodyMassIndex(const CPkModel& m) {
  const double metres = m.height / 100.0;
  return m.weight / (metres * metres);
}

struct CovariateText {
  std::string_view name;
  std::string_view unit;
};

CovariateText TextOf(Covariate c) {
  switch (c) {
    case Covariate::kAge:
      return {"age", "years"};
    case Covariate::kWeight:
      return {"weight", "kg"};
    case Covariate::kHeight:
      return {"height", "cm"};
    case Covariate::kBodyMassIndex:
      break;
  }
  return {"body mass index", "kg/m^2"};
}

double ValueOf(const CPkModel& m, Covariate c) {
  switch (c) {
    case Covariate::kAge:
      return m.age;
    case Covariate::kWeight:
      return m.weight;
    case Covariate::kHeight:
      return m.height;
    case Covariate::kBodyMassIndex:
      break;
  }
  return BodyMassIndex(m);
}

bool Within(const StudiedRange& r, double value) {
  return value >= r.low && (r.belowHigh ? value < r.high : value <= r.high);
}

// "1 year", "2 years", "70 kg".
std::string Amount(double value, std::string_view unit) {
  std::string text = Format("%g ", value) + std::string(unit);
  if (value == 1 && unit == "years") {
    text.pop_back();
  }
  return text;
}

std::string RangeText(const StudiedRange& r, std::string_view unit) {
  if (r.belowHigh) {
    return r.low > 0 ? Format("%g to under ", r.low) + Amount(r.high, unit)
                     : "under " + Amount(r.high, unit);
  }
  return Format("%g to ", r.low) + Amount(r.high, unit);
}

PopulationFinding OutsideStudiedRange(const CPkModel& m, const StudiedPopulation& p,
                                      const StudiedRange& r) {
  const CovariateText text = TextOf(r.covariate);
  return {CPopulationCheck::kOutsideStudiedRange,
          SetName(m) + ": the " + std::string(text.name) + " of " +
              Amount(ValueOf(m, r.covariate), text.unit) + " is outside the studied range of " +
              RangeText(r, text.unit) + " (" + std::string(p.population) + "); " +
              std::string(p.why) + "."};
}

PopulationFinding PastLeanBodyMassMaximum(const CPkModel& m) {
  const bool female = m.female != 0;
  const double a = female ? kJamesFemaleA : kJamesMaleA;
  const double b = female ? kJamesFemaleB : kJamesMaleB;
  const double heaviest = a * m.height * m.height / (2 * b);
  if (!(m.weight > heaviest)) {
    return {};
  }
  const double highestIndex = a * 1e4 / (2 * b);
  return {
      CPopulationCheck::kPastLeanBodyMassMaximum,
      SetName(m) + Format(": the body mass index of %.1f kg/m^2 lies past %.1f kg/m^2, the "
                          "maximum of the James lean-body-mass formula for a %s, which the "
                          "set uses; past it the formula gives less lean mass for more "
                          "weight (here %.1f kg; its highest, %.1f kg, is at %.0f kg), so every "
                          "constant the set scales with the lean mass turns the wrong way.",
                          BodyMassIndex(m), highestIndex, female ? "woman" : "man", m.LBM,
                          a * heaviest / 2, heaviest)};
}

PopulationFinding Implausible(const CPkModel& m, const PlausibleRange& r, double value,
                              std::string_view why) {
  const std::string quantity(r.quantity), unit(r.unit);
  return {CPopulationCheck::kImplausibleKineticFile,
          SetName(m) + " (kinetic file \"" + m.kineticFileName + "\"): " +
              Format("%s of %g %s (line %d) is outside the plausible %g to %g %s", quantity.c_str(),
                     value, unit.c_str(), r.line, r.low, r.high, unit.c_str()) +
              "; " + std::string(why) + "."};
}

bool Plausible(const PlausibleRange& r, double value) {
  return std::isfinite(value) && value >= r.low && value <= r.high;
}

PopulationFinding CheckKineticFile(const CPkModel& m) {
  const ExternalKineticSet& set = m.externalSet;
  const double perKg = set.weightProportional == 1 ? set.Vc : set.Vc / m.weight;
  if (!Plausible(kCentralVolumePerKg, perKg)) {
    return Implausible(m, kCentralVolumePerKg, perKg,
                       "a volume in the wrong unit (litres for litres per kg, or the flag of "
                       "line 6 wrong) makes every rate wrong by the same factor");
  }
  const float rates[] = {set.k10, set.k12, set.k13, set.k21, set.k31};
  for (std::size_t i = 0; i < std::size(rates); ++i) {
    if (!Plausible(kRateConstants[i], rates[i])) {
      return Implausible(m, kRateConstants[i], rates[i],
                         "a rate constant per hour or per second instead of per minute is 60 "
                         "times off");
    }
  }
  if (set.hasEffectSite == 1 && !Plausible(kEffectSiteRate, set.ke0)) {
    return Implausible(m, kEffectSiteRate, set.ke0,
                       "a ke0 per hour or per second instead of per minute is 60 times off");
  }
  return {};
}

PopulationFinding CheckStudiedPopulation(const CPkModel& m) {
  const StudiedPopulation* population = studied_populations::Find(m.drug, m.pkSet);
  if (population == nullptr) {
    return {};
  }
  if (population->usesJamesLeanBodyMass) {
    PopulationFinding finding = PastLeanBodyMassMaximum(m);
    if (finding.code != CPopulationCheck::kWithinPopulation) {
      return finding;
    }
  }
  for (const StudiedRange& range : population->ranges) {
    if (!Within(range, ValueOf(m, range.covariate))) {
      return OutsideStudiedRange(m, *population, range);
    }
  }
  return {};
}

}  // namespace

PopulationFinding CPopulationCheck::Check(const CPkModel& model) {
  if (model.drug == drug_catalogue::kExternal) {
    return CheckKineticFile(model);
  }
  return CheckStudiedPopulation(model);
}
