#include "closedloop/bayes_quick_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "closedloop/quick_exp.h"

namespace {

// The unit of rounding of double.
constexpr double kUnit = 0x1p-53;
// Taken for the library's exp: many times its real error (below one unit in the last place).
constexpr double kLibraryExpError = 0x1p-48;
// Each form's residual lies within kResidualError times M of the true one: the exponential's
// error carried through q = Emax / (1 + exp(...)), and a unit of rounding for each step of q,
// E0 - q and m - (E0 - q), with room to spare.
constexpr double kResidualError = 1.1 * (kQuickExpError + kLibraryExpError + 8.0 * kUnit);
constexpr std::size_t kLanes = CBayesQuickSum::kLanes;

// 1 / (1 + exp(gamma (ln c0 - ln Ce))) for each ln Ce. Three short loops rather than one long
// one: the processor keeps more of them in flight.
[[gnu::always_inline]] inline void InverseDenominatorsLoops(double gamma, double logC0,
                                                            const double* logCe, double* inverse,
                                                            std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    inverse[k] = HillShapeExponent(gamma, logC0, logCe[k]);
  }
  for (std::size_t k = 0; k < n; ++k) {
    inverse[k] = QuickExp(inverse[k]);
  }
  for (std::size_t k = 0; k < n; ++k) {
    inverse[k] = 1.0 / (1.0 + inverse[k]);
  }
}

// The weighted squares of m - (E0 - Emax * inverse) in kLanes running sums; n is a whole
// number of lanes.
[[gnu::always_inline]] inline double SumOfSquaresLoop(const double* w, const double* m,
                                                      const double* inverse, std::size_t n,
                                                      double emax, double e0) {
  double lanes[kLanes] = {};
  for (std::size_t k = 0; k < n; k += kLanes) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::size_t i = k + lane;
      const double r = m[i] - (e0 - emax * inverse[i]);
      lanes[lane] += w[i] * r * r;
    }
  }
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// On x86-64 both loops are also built for 256-bit vectors, taken where the processor has them.
// Both builds take the same exponents to QuickExp, and the bound holds for either: it covers
// each operation's rounding, in whatever width it is done. (The choice is made at the call, not
// by the loader: a loader-time choice runs before the thread sanitizer is ready.)
#if defined(__x86_64__)
[[gnu::target("avx2")]] void WideInverseDenominators(double gamma, double logC0,
                                                     const double* logCe, double* inverse,
                                                     std::size_t n) {
  InverseDenominatorsLoops(gamma, logC0, logCe, inverse, n);
}

[[gnu::target("avx2")]] double WideSumOfSquares(const double* w, const double* m,
                                                const double* inverse, std::size_t n, double emax,
                                                double e0) {
  return SumOfSquaresLoop(w, m, inverse, n, emax, e0);
}

bool HasWideVectors() {
  return __builtin_cpu_supports("avx2");
}
#endif

void ComputeInverseDenominators(double gamma, double logC0, const double* logCe, double* inverse,
                                std::size_t n) {
#if defined(__x86_64__)
  if (HasWideVectors()) {
    WideInverseDenominators(gamma, logC0, logCe, inverse, n);
    return;
  }
#endif
  InverseDenominatorsLoops(gamma, logC0, logCe, inverse, n);
}

double SumOfSquares(const double* w, const double* m, const double* inverse, std::size_t n,
                    double emax, double e0) {
#if defined(__x86_64__)
  if (HasWideVectors()) {
    return WideSumOfSquares(w, m, inverse, n, emax, e0);
  }
#endif
  return SumOfSquaresLoop(w, m, inverse, n, emax, e0);
}

}  // namespace

// The order of the terms is free here, as the bound covers any order: the samples with a
// positive Ce come first, each with its own ln Ce, so that a new shape is one run of
// exponentials over them; the others keep the reciprocal 0 and never change.
void CBayesQuickSum::TakeSamples(const BayesWeightedSamples& samples) {
  const std::size_t n = samples.weights.size();
  sampleCount_ = n;
  const std::size_t padded = (n + kLanes - 1) / kLanes * kLanes;
  weights_.assign(padded, 0.0);
  measurements_.assign(padded, 0.0);
  inverses_.assign(padded, 0.0);
  logEffectSite_.clear();
  std::size_t next = 0;
  for (const bool positive : {true, false}) {
    for (std::size_t k = 0; k < n; ++k) {
      if ((samples.positive[k] != 0) != positive) {
        continue;
      }
      weights_[next] = samples.weights[k];
      measurements_[next] = samples.measurements[k];
      if (positive) {
        logEffectSite_.push_back(samples.distinctLogCe[samples.group[k]]);
      }
      ++next;
    }
  }
  if (!logEffectSite_.empty()) {
    smallestLogCe_ = *std::min_element(logEffectSite_.begin(), logEffectSite_.end());
    largestLogCe_ = *std::max_element(logEffectSite_.begin(), logEffectSite_.end());
  }
  for (std::size_t k = 0; k < n; ++k) {
    weightTotal_ += samples.weights[k];
    largestMeasurement_ = std::max(largestMeasurement_, std::fabs(samples.measurements[k]));
  }
}

// The computed exponent moves one way as ln Ce rises (rounding keeps the order), so the smallest
// and the largest ln Ce give its extremes, and the range test needs only those two.
bool CBayesQuickSum::UpdateShape(float c0, float gamma) {
  const std::uint32_t c0Bits = std::bit_cast<std::uint32_t>(c0);
  const std::uint32_t gammaBits = std::bit_cast<std::uint32_t>(gamma);
  if (hasShape_ && shapeC0_ == c0Bits && shapeGamma_ == gammaBits) {
    return shapeUsable_;
  }
  hasShape_ = true;
  shapeC0_ = c0Bits;
  shapeGamma_ = gammaBits;
  const double logC0 = std::log(static_cast<double>(c0));
  const double gammaD = gamma;
  const auto inRange = [&](double logCe) {
    return std::fabs(HillShapeExponent(gammaD, logC0, logCe)) <= kQuickExpLimit;
  };
  shapeUsable_ = inRange(smallestLogCe_) && inRange(largestLogCe_);
  if (!shapeUsable_) {
    return false;
  }
  ComputeInverseDenominators(gammaD, logC0, logEffectSite_.data(), inverses_.data(),
                             logEffectSite_.size());
  return true;
}

bool CBayesQuickSum::Sum(float c0, float gamma, float emax, float e0, Estimate& estimate) {
  if (!UpdateShape(c0, gamma)) {
    return false;
  }
  const double emaxD = emax;
  const double e0D = e0;
  const double sum = SumOfSquares(weights_.data(), measurements_.data(), inverses_.data(),
                                  weights_.size(), emaxD, e0D);
  const double magnitude = largestMeasurement_ + std::fabs(e0D) + std::fabs(emaxD);
  const double orders = 2.1 * static_cast<double>(sampleCount_ + 1) + 6.3;
  const double bound =
      1.01 * (4.1 * kResidualError * magnitude * std::sqrt(weightTotal_ * sum) +
              6.1 * kResidualError * kResidualError * magnitude * magnitude * weightTotal_ +
              orders * kUnit * sum);
  estimate = Estimate{sum, bound};
  return std::isfinite(sum) && std::isfinite(bound);
}
