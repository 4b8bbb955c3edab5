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
// Threads: a context belongs to the estimating thread; BayesObjective is called on it only.
// The free functions are pure and callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

 private:
  void GroupEqualConcentrations();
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
};

// p[1..5] = c0, gamma, Emax, ke0, E0; `context` is a CBayesObjectiveContext; `flag` is unused.
// Returns the penalty of the Hill fit's bounds when p lies outside them, else the objective.
float BayesObjective(const float* p, void* context, int flag);
