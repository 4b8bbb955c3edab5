// The quick form of the Bayesian objective's weighted sum of squares (bayes_objective.h), with a
// bound on how far it can lie from the sum as the exact form computes it.
//
// The exact form takes the library's exp for each denominator 1 + exp(gamma (ln c0 - ln Ce)),
// divides Emax by it for each sample and adds the terms one after the other; that is most of a
// Bayes pass. The quick form takes QuickExp (quick_exp.h), one reciprocal per denominator, a
// product per sample and four running sums. Both stray from the true value of the same
// expression by amounts that rounding analysis bounds: each residual r by the exponential's
// relative error (the library's taken as 2^-48, many times its real error) and a few units of
// rounding, times the magnitudes it is made of, at most M = max |m| + |E0| + |Emax|; each term,
// a weight times a square, by w (2 |r| + its error) times that error; and the sums of the
// non-negative terms by n units of rounding of the whole. With the sum of the weights W and,
// by Cauchy-Schwarz, sum w |r| <= sqrt(W sum w r^2), the bound needs nothing per sample beyond
// the sum itself. The objective keeps the quick value only where the whole interval the bound
// allows rounds to one single-precision number, the one the minimisers see; so that number is
// always the exact form's own.
//
// Threads: an object belongs to the thread that evaluates the objective.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The samples of one objective context, as bayes_objective.h keeps them.
struct BayesWeightedSamples {
  std::span<const double> weights;
  std::span<const double> measurements;
  // Per sample: whether Ce > 0, and then the index of its ln Ce in `distinctLogCe`.
  std::span<const char> positive;
  std::span<const std::size_t> group;
  std::span<const double> distinctLogCe;
};

// The exponent of a denominator, gamma (ln c0 - ln Ce): the exact and the quick form must take
// the very same number to the exponential.
inline double HillShapeExponent(double gamma, double logC0, double logCe) {
  return gamma * (logC0 - logCe);
}

class CBayesQuickSum {
 public:
  // The running sums of the quick sum; the samples are padded to a whole number of them.
  static constexpr std::size_t kLanes = 4;

  struct Estimate {
    double sum = 0.0;
    // |sum - the exact form's sum| <= bound.
    double bound = 0.0;
  };

  // Copies the samples in the order the quick sum takes them; once, before any Sum.
  void TakeSamples(const BayesWeightedSamples& samples);
  // The quick sum at (c0, gamma, Emax, E0) into `estimate`, or false where an exponent lies
  // beyond kQuickExpLimit or a value is not finite (the exact form alone knows what it gives
  // there).
  bool Sum(float c0, float gamma, float emax, float e0, Estimate& estimate);

 private:
  bool UpdateShape(float c0, float gamma);

  // The samples, those with a positive Ce first, padded with weight 0 to a whole number of
  // lanes, and ln Ce of the first ones.
  std::size_t sampleCount_ = 0;
  std::vector<double> weights_;
  std::vector<double> measurements_;
  std::vector<double> logEffectSite_;
  double smallestLogCe_ = 0.0;
  double largestLogCe_ = 0.0;
  double weightTotal_ = 0.0;
  double largestMeasurement_ = 0.0;

  // Per sample 1 / (1 + exp(...)) for shapeC0_ and shapeGamma_ (0 where Ce is not positive, so
  // that its effect is E0 itself, as in the exact form).
  bool hasShape_ = false;
  bool shapeUsable_ = false;
  std::uint32_t shapeC0_ = 0;
  std::uint32_t shapeGamma_ = 0;
  std::vector<double> inverses_;
};
