// CDecrementTimes: how long the modelled concentrations take to fall once the infusion stops —
// the time for the plasma and the effect-site concentration to fall to a chosen value (the
// awakening concentration of a hypnotic, the concentration at which an opioid lets the patient
// breathe) and the context-sensitive half-time, the time for the plasma concentration to halve
// from what it was at the stop.
//
// Without further drug each concentration is a sum of decaying exponentials whose exponents
// are the model's and whose coefficients are the components of the concentration state. The
// times are solved from that closed form, not stepped: every extremum of an exponential sum is
// a zero of its derivative, itself an exponential sum of one term fewer once scaled, so the
// extrema are found recursively, and between two of them the sum is monotone and its one
// crossing is bisected to the last representable second. A concentration that first rises
// (the effect site shortly after a bolus) and then falls through the value gives the time of
// its last crossing, after which it stays below.
//
// Threads: a plain value; the model must not be reinitialised while one is built.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "pk/pk_state.h"

class CPkModel;

// One term a·exp(−rate·t) of a concentration's free decay (rate per second).
struct DecayTerm {
  double coefficient = 0;
  double rate_per_s = 0;
};

class CDecrementTimes {
 public:
  // The decay from `state`, the concentration state at the moment the infusion stops, with
  // the exponents of the initialised `model`.
  CDecrementTimes(const CPkModel& model, const PkState& state);

  double PlasmaAtStop() const;
  double EffectAtStop() const;
  bool HasEffectSite() const { return hasEffectSite_; }

  // Seconds until the concentration has fallen to `concentration` for good; 0 when it is there
  // already and stays so. None when it never gets there (a value of 0 or below, a model whose
  // slowest exponent is 0) and, for the effect site, when the model has none.
  std::optional<double> PlasmaSecondsTo(double concentration) const;
  std::optional<double> EffectSecondsTo(double concentration) const;
  // The plasma concentration halved; none without drug.
  std::optional<double> ContextSensitiveHalfTimeSeconds() const;

  // The same for any sum of decaying exponentials (rates 0 or above).
  static std::optional<double> SecondsToFallTo(std::span<const DecayTerm> terms,
                                               double concentration);

 private:
  std::vector<DecayTerm> plasma_;
  std::vector<DecayTerm> effect_;
  bool hasEffectSite_ = false;
};
