#include "closedloop/bayes_objective.h"

#include <cmath>
#include <optional>

#include "closedloop/hill_curve.h"
#include "closedloop/hill_measurement.h"

namespace {

constexpr int kC0 = HillParameters::kC0;
constexpr int kGamma = HillParameters::kGamma;
constexpr int kEmax = HillParameters::kEmax;
constexpr int kKe0 = HillParameters::kKe0;
constexpr int kE0 = HillParameters::kE0;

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
  if (const std::optional<float> penalty = HillPenalty(p)) {
    return *penalty;
  }
  fit.Load();
  return static_cast<float>(fit.Evaluate(p));
}
