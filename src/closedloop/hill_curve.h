// The concentration-effect curve of one measured effect, E(C) = E0 - Emax * C^gamma /
// (c0^gamma + C^gamma), and the limits within which a fitted curve is believed.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <optional>

#include "pk/hill_parameters.h"

// The positions of the five parameters in a row p[1..5], for the code that reads rows by
// position (a `using namespace hill_column;` in its source file).
namespace hill_column {
inline constexpr int kC0 = HillParameters::kC0;
inline constexpr int kGamma = HillParameters::kGamma;
inline constexpr int kEmax = HillParameters::kEmax;
inline constexpr int kKe0 = HillParameters::kKe0;
inline constexpr int kE0 = HillParameters::kE0;
}  // namespace hill_column

// The effect of concentration c: E0 for c <= 0, else the curve. A row holding values that are
// not finite gives a value that is not finite; such rows are never produced by the estimators.
float HillEffect(const HillParameters& p, float c);
// The concentration that gives effect e: kUnreachableConcentration when the curve never comes
// down to e (e <= E0 - Emax), 0 when e lies above the baseline, else the inverse of the curve.
float HillConcentration(const HillParameters& p, float e);
inline constexpr float kUnreachableConcentration = 20.0f;

// HillEffect with the parameters as an index-shifted vector p[1..5], as the minimisers pass
// them: p[1] c0, p[2] gamma, p[3] Emax, p[4] ke0, p[5] E0.
double HillEffectAt(const float* p, double c);

// The penalty (always positive) that keeps a minimiser inside the region where a fit makes
// sense, or nothing when the parameters p[1..5] lie inside it. The bounds are tested in a fixed
// order and the first one violated sets the penalty, which grows the further out the point lies.
std::optional<float> HillPenalty(const float* p);

// Whether a fitted curve p[1..5] may be used: 0.2 < c0 < 500, 0.002 < gamma < 20,
// 2 < E0 < 800, 0 < Emax < E0, ke0 > 0.0006 per second, and every value finite. A curve without
// effect (Emax <= 0) is never used: its inverse would ask for the highest concentration for any
// effect below the baseline.
bool HillFitAcceptable(const float* p);
