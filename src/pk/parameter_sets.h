// The published pharmacokinetic parameter sets of the catalogue drugs, one table per drug in
// the order the set list shows them. A set gives its list text, the label written into the
// model, the central volume and rate constants (per minute, possibly from the patient's
// covariates) and the drug constants it overrides.
//
// Internal to the drug catalogue (drug_catalogue.cpp applies these rows to a model).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace parameter_sets {

// The patient as the published formulas name him.
struct Covariates {
  double W = 0;    // weight, kg
  double H = 0;    // height, cm
  double A = 0;    // age, years
  double LBM = 0;  // lean body mass, kg
  double BSA = 0;  // body surface area, m^2
  double FBM = 0;  // fat body mass W - LBM, kg
  bool female = false;
  bool HF = false;  // heart failure
};

// Central volume (litres) and rate constants (1/min). Zero k13 and k31 make a
// two-compartment model.
struct Kinetics {
  double Vc = 0;
  double k10 = 0, k12 = 0, k13 = 0, k21 = 0, k31 = 0;
};

// Drug constants a set writes over the drug-level ones; an empty field keeps the drug's.
// Rows build them as Overrides().Ke0(0.2).TimeToPeak(1.6).
struct Overrides {
  std::optional<double> ke0;         // 1/min
  std::optional<double> timeToPeak;  // min
  std::optional<double> maxConcentration;
  std::optional<double> maxRate;  // amount/kg/min
  std::optional<std::int32_t> hasEffectSite;
  std::optional<double> gamma;                 // Hill curve steepness
  std::optional<double> C50;                   // concentration of half the maximal effect
  std::optional<double> syringeConcentration;  // default syringe contents, amount/ml

  constexpr Overrides Ke0(double value) const { return With(&Overrides::ke0, value); }
  constexpr Overrides TimeToPeak(double value) const { return With(&Overrides::timeToPeak, value); }
  constexpr Overrides MaxConcentration(double value) const {
    return With(&Overrides::maxConcentration, value);
  }
  constexpr Overrides MaxRate(double value) const { return With(&Overrides::maxRate, value); }
  constexpr Overrides EffectSite(std::int32_t value) const {
    Overrides copy = *this;
    copy.hasEffectSite = value;
    return copy;
  }
  constexpr Overrides Hill(double gammaValue, double c50Value) const {
    return With(&Overrides::gamma, gammaValue).With(&Overrides::C50, c50Value);
  }
  constexpr Overrides Syringe(double value) const {
    return With(&Overrides::syringeConcentration, value);
  }

 private:
  constexpr Overrides With(std::optional<double> Overrides::*field, double value) const {
    Overrides copy = *this;
    copy.*field = value;
    return copy;
  }
};

struct ParameterSet {
  std::string_view listText;
  std::string_view label;
  Kinetics (*kinetics)(const Covariates& patient);
  Overrides overrides{};
  // An effect-site constant (1/min) that the set derives from the covariates.
  double (*covariateKe0)(const Covariates& patient) = nullptr;
};

using SetTable = std::span<const ParameterSet>;

// Opioids (parameter_sets_opioids.cpp).
SetTable FentanylSets();
SetTable AlfentanilSets();
SetTable SufentanilSets();
SetTable MethadoneSets();
SetTable RemifentanilSets();

// Hypnotics (parameter_sets_hypnotics.cpp).
SetTable ThiopentalSets();
SetTable PropofolSets();
SetTable KetamineSets();
SetTable MethohexitalSets();
SetTable EtomidateSets();

// Sedatives (parameter_sets_sedatives.cpp).
SetTable DexmedetomidineSets();
SetTable MidazolamSets();
SetTable DiazepamSets();
SetTable LorazepamSets();

// Muscle relaxants and the local anaesthetic (parameter_sets_relaxants.cpp).
SetTable PancuroniumSets();
SetTable VecuroniumSets();
SetTable AtracuriumSets();
SetTable RocuroniumSets();
SetTable LidocaineSets();

}  // namespace parameter_sets
