// The objective of the Bayesian (maximum-a-posteriori) Hill fit of one variable: the squared
// residuals of the recent measurements, each weighted by the exponential decay of its age, over
// the sample variance, plus the squared distance of each of the five Hill parameters from its
// prior over the prior's variance. The residual of a sample is taken at the effect-site
// concentration the sample carries.
//
// The context reads the samples it needs once, at its first evaluation, and keeps them: one
// minimisation then sees one fixed set of samples, and the sample history is not held while the
// minimiser evaluates thousands of points.
//
// Over that fixed set the objective is a function of the point alone, and the minimisers come
// back to the same points often (the line search starts where the last one ended, and ke0, which
// the objective does not read, is a direction of length 0). So the context remembers the values
// of the last few points, and the denominators of the curve's shape (c0 and gamma), one per
// distinct effect-site concentration, which stay the same along a line that moves only Emax or
// E0. Both give exactly the numbers a fresh evaluation would.
//
// The minimisers see the objective in single precision. BayesObjective computes it the quick
// way (bayes_quick_sum.h) and keeps that value where its error bound proves that the exact
// computation rounds to the same single-precision number; only the few points near a rounding
// boundary take the exact computation. Its values are therefore exactly Evaluate's, rounded.
//
// Threads: a context belongs to the estimating thread; BayesObjective is called on it only.
// The free functions are pure and callable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "closedloop/bayes_quick_sum.h"
#include "closedloop/bayes_sample_source.h"
#include "closedloop/remembered_points.h"
#include "pk/hill_parameters.h"

// The prior of one variable's curve: starting values and variances (columns 1 c0, 2 gamma,
// 3 Emax, 4 ke0, 5 E0) and the variance of its samples.
struct BayesPriors {
  HillParameters startingValues;
  HillParameters variances;
  float sampleVariance = 0.0f;
};

// Samples whose weight falls below this are not read (about 16 time constants).
inline constexpr double kSampleWeightCutoff = 1.0e-7;

// exp((sampleTime - referenceTime) / timeConstant_s): 1 for a sample taken at the reference
// time, 0.1 after 2.3 time constants.
double SampleWeight(std::int32_t sampleTime, std::int32_t referenceTime, float timeConstant_s);

// True when every starting value is finite and every variance is positive and finite; the
// objective of other priors would not be a finite number.
bool BayesPriorsUsable(const BayesPriors& priors);

class CBayesObjectiveContext {
 public:
  // count: the samples the walk may visit, from the newest; row: the variable (the position
  // of its measurement in a sample); referenceTime: the session second the ages count from.
  CBayesObjectiveContext(const BayesSampleSource& samples, std::size_t count, int row,
                         const BayesPriors& priors, float timeConstant_s,
                         std::int32_t referenceTime);

  // Reads the weighted samples on first use.
  void Load();
  // The samples that count: measured, with a finite effect-site concentration, weighing at
  // least kSampleWeightCutoff. Load first.
  std::size_t WeightedSampleCount() const { return weights_.size(); }
  // The objective at p[1..5] inside the penalty bounds. Load first.
  double Evaluate(const float* p);
  // The value of a point evaluated lately (such a point lies inside the penalty bounds), or
  // nothing.
  std::optional<double> Recall(const float* p) const;
  // BayesObjective's value at p[1..5]: the penalty outside the bounds, else the objective (the
  // samples are read on first use) rounded to single precision.
  float ObjectiveAt(const float* p);
  // How many of ObjectiveAt's values the quick computation gave, and how many the exact one.
  std::size_t QuickValues() const { return quickValues_; }
  std::size_t ExactValues() const { return exactValues_; }

 private:
  void GroupEqualConcentrations();
  // The objective in single precision from the quick sum, or nothing where the quick sum does
  // not prove it.
  std::optional<float> QuickValue(const float* p);
  void UpdateDenominators(const float* p);
  double WeightedSumOfSquares(const float* p);
  double PriorTerm(const float* p, int index) const;

  const BayesSampleSource& samples_;
  const std::size_t count_;
  const int row_;
  const BayesPriors priors_;
  const float timeConstant_s_;
  const std::int32_t referenceTime_;

  bool loaded_ = false;
  std::vector<double> weights_;
  std::vector<double> measurements_;
  // ln Ce where Ce > 0; positive_ says which.
  std::vector<double> logEffectSite_;
  std::vector<char> positive_;
  // Samples with the same Ce share one denominator: distinct_ holds ln Ce of each group (of the
  // positive samples), group_ the group of each sample.
  std::vector<double> distinct_;
  std::vector<std::size_t> group_;

  // 1 + (c0 / Ce)^gamma per group, for shapeC0_ and shapeGamma_.
  bool hasShape_ = false;
  float shapeC0_ = 0.0f;
  float shapeGamma_ = 0.0f;
  std::vector<double> denominators_;

  CRememberedPoints remembered_;

  // The quick computation needs every variance positive and finite; it multiplies by their
  // reciprocals (index 0: the sample variance's, 1..5: the parameters').
  bool quickUsable_ = false;
  std::array<double, 6> inverseVariances_{};
  CBayesQuickSum quickSum_;
  // ObjectiveAt's values of the last few points.
  CRememberedPoints rememberedSingle_;
  std::size_t quickValues_ = 0;
  std::size_t exactValues_ = 0;
};

// p[1..5] = c0, gamma, Emax, ke0, E0; `context` is a CBayesObjectiveContext; `flag` is unused.
// Returns the penalty of the Hill fit's bounds when p lies outside them, else the objective.
float BayesObjective(const float* p, void* context, int flag);
