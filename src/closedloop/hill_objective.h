// The objective of the end-of-induction Hill fit: the sum of squared differences between the
// measurements of one variable and the curve, evaluated at the effect-site concentration that
// the model's ke0 reconstructs from the sampled plasma concentrations.
//
// The samples the objective reads (time, plasma concentration and the measurement) do not
// change while an estimation runs, so the context reads them once, at its first evaluation, and
// keeps the reconstructed effect-site concentrations for the ke0 last asked for; the minimisers
// then evaluate without touching the sample history. It also keeps Ce^gamma per sample for the
// gamma last asked for, which stays the same along lines that move only c0 or Emax, and the sums
// of the last few points (ke0 and E0 are directions of length 0 in the fit): the sums come out
// exactly as a fresh evaluation gives them.
//
// Threads: a context belongs to the estimating thread; HillObjective is called on it only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "closedloop/hill_sample_source.h"
#include "closedloop/remembered_points.h"

namespace hill_objective {
// No samples, or the measurements never change (constant or a single one).
inline constexpr float kNoUsableData = -3.0f;
// Five samples or fewer.
inline constexpr float kTooFewSamples = -2.0f;
inline constexpr std::size_t kFewestSamples = 6;
// The `final` argument that writes the fitted values into the samples.
inline constexpr int kFinal = 1;
}  // namespace hill_objective

// What the objective is given: the samples, how many of them (the oldest) the fit uses, and the
// row of the variable (the position of its measurement in a sample).
class HillObjectiveContext {
 public:
  HillObjectiveContext(HillSampleSource& samples, std::size_t count, int row)
      : samples_(samples), count_(count), row_(row) {}

  HillSampleSource& Samples() const { return samples_; }
  std::size_t Count() const { return count_; }
  int Row() const { return row_; }

  // Reads the samples on first use. False when there are none.
  bool Load();
  // The measurements in time order never differ from one to the next.
  bool MeasurementsConstant() const { return constant_; }
  // The sum of squared residuals of curve p[1..5] over the measured samples.
  double SumOfSquares(const float* p);

 private:
  double SumOfSquaresAnew(const float* p);
  void ReconstructEffectSite(float ke0);
  void UpdateEffectSitePowers(float gamma);

  HillSampleSource& samples_;
  const std::size_t count_;
  const int row_;

  bool loaded_ = false;
  bool constant_ = true;
  std::vector<std::int32_t> times_;
  std::vector<float> plasma_;
  // The samples with a measurement: their index in times_ and plasma_, and the measurement.
  std::vector<std::size_t> measuredIndex_;
  std::vector<float> measurements_;
  // For ke0_: ln Ce at each measured sample, where Ce > 0.
  bool hasKe0_ = false;
  float ke0_ = 0;
  std::vector<char> positive_;
  std::vector<double> logEffectSite_;
  // For gamma_ (and ke0_): Ce^gamma at each measured sample where Ce > 0.
  bool hasGamma_ = false;
  float gamma_ = 0;
  std::vector<double> effectSitePowers_;
  CRememberedPoints remembered_;
};

// p[1..5] = c0, gamma, Emax, ke0, E0; `context` is a HillObjectiveContext. Returns the sum of
// squares, a penalty when p lies outside the bounds of HillPenalty, or kNoUsableData /
// kTooFewSamples. With final = kFinal the fitted effect of every sample of the fit is written at
// position row + 11 of the sample.
float HillObjective(const float* p, void* context, int final);
