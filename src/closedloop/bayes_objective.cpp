#include "closedloop/bayes_objective.h"

#include <cmath>
#include <optional>

namespace {

constexpr int kC0 = HillParameters::kC0;
constexpr int kGamma = HillParameters::kGamma;
constexpr int kEmax = HillParameters::kEmax;
constexpr int kKe0 = HillParameters::kKe0;
constexpr int kE0 = HillParameters::kE0;

// The penalty that keeps the minimiser inside the region where a Hill fit makes sense, the same
// bounds in the same order as the end-of-induction fit: the first bound violated sets it, and it
// grows the further out the point lies.
std::optional<float> FitPenalty(const float* p) {
  const float c0 = p[kC0];
  const float gamma = p[kGamma];
  const float emax = p[kEmax];
  const float ke0 = p[kKe0];
  const float e0 = p[kE0];
  if (c0 >= 1000.0f) {
    return c0 * 1000.0f;
  }
  if (c0 <= 0.1f) {
    return (0.2f - c0) * 1.0e7f;
  }
  if (gamma >= 25.0f) {
    return gamma * 40000.0f;
  }
  if (gamma <= 0.001f) {
    return (0.002f - gamma) * 999999936.0f;
  }
  if (ke0 >= 1000.0f) {
    return ke0 * 1000.0f;
  }
  if (ke0 <= 0.0003f) {
    return (0.0006f - ke0) * 3333333248.0f;
  }
  if (e0 >= 1000.0f) {
    return e0 * 1000.0f;
  }
  if (e0 <= 1.0f) {
    return (2.0f - e0) * 1.0e6f;
  }
  if (e0 <= emax) {
    return emax / e0 * 1.0e6f;
  }
  if (emax <= 0.0f) {
    return (1.0f - emax / e0) * 1.0e6f;
  }
  return std::nullopt;
}

bool IsMeasured(float m) {
  return m != 0.0f && std::isfinite(m);
}

}  // namespace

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

bool BayesEndPointAcceptable(const float* p) {
  for (int k = kC0; k <= kE0; ++k) {
    if (!std::isfinite(p[k])) {
      return false;
    }
  }
  return p[kC0] > 0.2f && p[kC0] < 500.0f && p[kGamma] > 0.002f && p[kGamma] < 20.0f &&
         p[kE0] > 2.0f && p[kE0] < 800.0f && p[kEmax] < p[kE0] && p[kKe0] > 0.0006f;
}

CBayesObjectiveContext::CBayesObjectiveContext(const BayesSampleSource& samples, std::size_t count,
                                               int row, const BayesPriors& priors,
                                               float timeConstant_s, std::int32_t referenceTime)
    : samples_(samples),
      count_(count),
      row_(row),
      priors_(priors),
      timeConstant_s_(timeConstant_s),
      referenceTime_(referenceTime) {}

void CBayesObjectiveContext::Load() {
  if (loaded_) {
    return;
  }
  loaded_ = true;
  if (row_ < 0 || static_cast<std::size_t>(row_) > kBayesLastVariablePosition) {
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
}

double CBayesObjectiveContext::WeightedSumOfSquares(const float* p) const {
  const double gamma = p[kGamma];
  const double emax = p[kEmax];
  const double e0 = p[kE0];
  const double logC0 = std::log(static_cast<double>(p[kC0]));
  double sum = 0.0;
  for (std::size_t k = 0; k < weights_.size(); ++k) {
    double effect = e0;
    if (positive_[k] != 0) {
      // Ce^g / (c0^g + Ce^g) written so that no power overflows.
      effect = e0 - emax / (1.0 + std::exp(gamma * (logC0 - logEffectSite_[k])));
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

double CBayesObjectiveContext::Evaluate(const float* p) const {
  return PriorTerm(p, kC0) + WeightedSumOfSquares(p) / priors_.sampleVariance + PriorTerm(p, kE0) +
         PriorTerm(p, kEmax) + PriorTerm(p, kGamma) + PriorTerm(p, kKe0);
}

float BayesObjective(const float* p, void* context, int) {
  auto& fit = *static_cast<CBayesObjectiveContext*>(context);
  if (const std::optional<float> penalty = FitPenalty(p)) {
    return *penalty;
  }
  fit.Load();
  return static_cast<float>(fit.Evaluate(p));
}
