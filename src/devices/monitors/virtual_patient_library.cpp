#include "devices/monitors/virtual_patient_library.h"

#include <array>
#include <cctype>
#include <string>

namespace virtual_patient_library {
namespace {

constexpr std::array<std::string_view, 6> kNames = {"typical", "sensitive", "resistant",
                                                    "steep",   "elderly",   "obese"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

void Covariates(VirtualPatient& p, std::int16_t age, float weight, std::int16_t height,
                std::int32_t female) {
  p.age_years = age;
  p.weight_kg = weight;
  p.height_cm = height;
  p.female = female;
  p.heartFailure = 0;
  p.c0 = VirtualPatient::PopulationCe50(age);
  p.gamma = VirtualPatient::kPopulationGamma;
  p.gammaAbove = VirtualPatient::kPopulationGammaAbove;
  p.e0 = VirtualPatient::kPopulationE0;
  p.emax = VirtualPatient::kPopulationE0;
}

}  // namespace

std::span<const std::string_view> Names() {
  return kNames;
}

std::optional<VirtualPatient> Named(std::string_view name, const VirtualPatient& base) {
  const std::string wanted = Lower(name);
  VirtualPatient p = base;
  Covariates(p, 40, 70.0f, 170, 0);
  if (wanted == "typical") {
    return p;
  }
  if (wanted == "sensitive") {
    p.c0 *= kSensitiveC0Share;
    return p;
  }
  if (wanted == "resistant") {
    p.c0 *= kResistantC0Share;
    return p;
  }
  if (wanted == "steep") {
    p.gamma = kSteepGamma;
    p.gammaAbove = 0.0;
    return p;
  }
  if (wanted == "elderly") {
    Covariates(p, 80, 62.0f, 160, 1);
    p.map0_mmHg = 100.0;
    p.hr0_per_min = 64.0;
    return p;
  }
  if (wanted == "obese") {
    Covariates(p, 45, 125.0f, 172, 0);
    p.map0_mmHg = 100.0;
    return p;
  }
  return std::nullopt;
}

}  // namespace virtual_patient_library
