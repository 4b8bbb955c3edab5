#include "closedloop/bayes_objective.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "closedloop/hill_curve.h"
#include "closedloop/hill_measurement.h"

using namespace hill_column;

double SampleWeight(std::int32_t sampleTime, std::int32_t referenceTime, float timeConstant_s) {
  const double age_s = static_cast<double>(referenceTime) - static_cast<double>(sampleTime);
  return std::exp(-age_s / static_cast<double>(timeConstant_s));
}

bool BayesPriorsUsable(const BayesPriors& priors) {
  const auto usableVariance = [](float v) { return std::isfinite(v) && v > 0.0f; };
  for (int k = kC0; k <= kE0; ++k) {
    if (!std::isfinite(priors.startingValues[k]) || !usableVariance(priors.variances[k])) {
      return false;
    }
  }
  return usableVariance(priors.sampleVariance);
}

CBayesObjectiveContext::CBayesObjectiveContext(const BayesSampleSource& samples, std::size_t count,
                                               int row, const BayesPriors& priors,
                                               float timeConstant_s, std::int32_t referenceTime)
    : samples_(samples),
      count_(count),
      row_(row),
      priors_(priors),
      timeConstant_s_(timeConstant_s),
      referenceTime_(referenceTime) {
  const auto usable = [](float v) { return std::isfinite(v) && v > 0.0f; };
  quickUsable_ = usable(priors.sampleVariance);
  inverseVariances_[0] = 1.0 / static_cast<double>(priors.sampleVariance);
  for (int k = kC0; k <= kE0; ++k) {
    quickUsable_ = quickUsable_ && usable(priors.variances[k]);
    inverseVariances_[static_cast<std::size_t>(k)] = 1.0 / static_cast<double>(priors.variances[k]);
  }
}

void CBayesObjectiveContext::Load() {
  if (loaded_) {
    return;
  }
  loaded_ = true;
  if (row_ < 0 || row_ > kLastVariablePosition) {
    return;
  }
  const auto position = static_cast<std::size_t>(row_);
  std::size_t visited = 0;
  samples_.ForEachSampleNewestFirst([&](std::int32_t time, BayesSampleValues values) {
    if (visited == count_) {
      return false;
    }
    ++visited;
    // The history is in time order: once one sample is too old to count, all older ones are.
    const double weight = SampleWeight(time, referenceTime_, timeConstant_s_);
    if (!(weight >= kSampleWeightCutoff)) {
      return false;
    }
    const float m = values[position];
    const float ce = values[kBayesEffectSitePosition];
    if (!IsMeasured(m) || !std::isfinite(ce) || !std::isfinite(weight)) {
      return true;
    }
    weights_.push_back(weight);
    measurements_.push_back(m);
    positive_.push_back(ce > 0.0f);
    logEffectSite_.push_back(ce > 0.0f ? std::log(static_cast<double>(ce)) : 0.0);
    return true;
  });
  GroupEqualConcentrations();
  quickSum_.TakeSamples(
      BayesWeightedSamples{weights_, measurements_, positive_, group_, distinct_});
}

// Equal concentrations give equal logarithms and so equal denominators: each distinct one is
// computed once per shape.
void CBayesObjectiveContext::GroupEqualConcentrations() {
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < logEffectSite_.size(); ++k) {
    if (positive_[k] != 0) {
      order.push_back(k);
    }
  }
  const auto bits = [this](std::size_t k) {
    return std::bit_cast<std::uint64_t>(logEffectSite_[k]);
  };
  std::sort(order.begin(), order.end(),
            [&bits](std::size_t a, std::size_t b) { return bits(a) < bits(b); });
  group_.assign(logEffectSite_.size(), 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || bits(order[i]) != bits(order[i - 1])) {
      distinct_.push_back(logEffectSite_[order[i]]);
    }
    group_[order[i]] = distinct_.size() - 1;
  }
}

namespace {

bool SameFloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

std::optional<double> CBayesObjectiveContext::Recall(const float* p) const {
  return remembered_.Recall(p);
}

// Ce^g / (c0^g + Ce^g) written as 1 / (1 + exp(g (ln c0 - ln Ce))), so that no power overflows.
void CBayesObjectiveContext::UpdateDenominators(const float* p) {
  if (hasShape_ && SameFloat(shapeC0_, p[kC0]) && SameFloat(shapeGamma_, p[kGamma])) {
    return;
  }
  hasShape_ = true;
  shapeC0_ = p[kC0];
  shapeGamma_ = p[kGamma];
  const double gamma = p[kGamma];
  const double logC0 = std::log(static_cast<double>(p[kC0]));
  denominators_.resize(distinct_.size());
  for (std::size_t g = 0; g < distinct_.size(); ++g) {
    denominators_[g] = 1.0 + std::exp(HillShapeExponent(gamma, logC0, distinct_[g]));
  }
}

double CBayesObjectiveContext::WeightedSumOfSquares(const float* p) {
  UpdateDenominators(p);
  const double emax = p[kEmax];
  const double e0 = p[kE0];
  double sum = 0.0;
  for (std::size_t k = 0; k < weights_.size(); ++k) {
    double effect = e0;
    if (positive_[k] != 0) {
      effect = e0 - emax / denominators_[group_[k]];
    }
    const double residual = measurements_[k] - effect;
    sum += weights_[k] * residual * residual;
  }
  return sum;
}

double CBayesObjectiveContext::PriorTerm(const float* p, int index) const {
  const double distance =
      static_cast<double>(priors_.startingValues[index]) - static_cast<double>(p[index]);
  return distance * distance / static_cast<double>(priors_.variances[index]);
}

double CBayesObjectiveContext::Evaluate(const float* p) {
  if (const std::optional<double> known = Recall(p)) {
    return *known;
  }
  const double value = PriorTerm(p, kC0) + WeightedSumOfSquares(p) / priors_.sampleVariance +
                       PriorTerm(p, kE0) + PriorTerm(p, kEmax) + PriorTerm(p, kGamma) +
                       PriorTerm(p, kKe0);
  remembered_.Remember(p, value);
  return value;
}

// The quick value v stands when every number within its bound rounds to the same float: the
// exact value lies within it. The bound is the sum's, carried through the scaling by the sample
// variance and the additions of the prior terms (all of them non-negative, so each rounding is
// at most a unit of the whole), for both computations, taken four times over. The quick one
// multiplies by reciprocals of the variances where the exact one divides: three units of
// rounding more on each term.
std::optional<float> CBayesObjectiveContext::QuickValue(const float* p) {
  constexpr double kUnit = 0x1p-53;
  constexpr double kLargestSingle = std::numeric_limits<float>::max();
  if (!quickUsable_) {
    return std::nullopt;
  }
  CBayesQuickSum::Estimate estimate;
  if (!quickSum_.Sum(p[kC0], p[kGamma], p[kEmax], p[kE0], estimate)) {
    return std::nullopt;
  }
  const auto prior = [&](int index) {
    const double distance =
        static_cast<double>(priors_.startingValues[index]) - static_cast<double>(p[index]);
    return distance * distance * inverseVariances_[static_cast<std::size_t>(index)];
  };
  const double scaled = estimate.sum * inverseVariances_[0];
  const double value =
      prior(kC0) + scaled + prior(kE0) + prior(kEmax) + prior(kGamma) + prior(kKe0);
  const double bound = 1.01 * (estimate.bound * inverseVariances_[0] * 1.001 +
                               3.2 * kUnit * scaled + 13.4 * kUnit * value);
  const double margin = 4.0 * bound + 4.0 * kUnit * value;
  // Values near the end of the single-precision range are left to the exact computation.
  if (!(value + margin < kLargestSingle)) {
    return std::nullopt;
  }
  const float low = static_cast<float>(value - margin);
  const float high = static_cast<float>(value + margin);
  if (!std::isfinite(value) || !std::isfinite(margin) || low != high) {
    return std::nullopt;
  }
  return low;
}

float CBayesObjectiveContext::ObjectiveAt(const float* p) {
  if (const std::optional<double> known = rememberedSingle_.Recall(p)) {
    return static_cast<float>(*known);
  }
  if (const std::optional<float> penalty = HillPenalty(p)) {
    return *penalty;
  }
  Load();
  float value = 0.0f;
  if (const std::optional<float> quick = QuickValue(p)) {
    value = *quick;
    ++quickValues_;
  } else {
    value = static_cast<float>(Evaluate(p));
    ++exactValues_;
  }
  rememberedSingle_.Remember(p, value);
  return value;
}

float BayesObjective(const float* p, void* context, int) {
  return static_cast<CBayesObjectiveContext*>(context)->ObjectiveAt(p);
}
