#include "closedloop/hill_objective.h"

#include <bit>
#include <cmath>
#include <optional>

#include "closedloop/hill_curve.h"
#include "closedloop/hill_measurement.h"
#include "pk/hill_parameters.h"

namespace {

// One step of the effect-site compartment, from ce at previousTime to the sample at `time` with
// plasma concentration cp. A damaged plasma value is no reading: the effect site carries on from
// the sample before, and the next step spans both intervals.
void StepEffectSite(double& ce, std::int32_t& previousTime, float cp, double ke0,
                    std::int32_t time) {
  if (!std::isfinite(cp)) {
    return;
  }
  const double x = std::exp(-ke0 * (time - previousTime));
  ce = (1 - x) * cp + x * ce;
  previousTime = time;
}

// Writes the fitted effect of curve p at position row + 11 of each of the first `count`
// samples.
void WriteFittedValues(const float* p, HillSampleSource& samples, std::size_t count, int row) {
  const std::size_t fittedPosition = static_cast<std::size_t>(row + kCompanionOffset);
  if (row < 0 || fittedPosition >= kSampleValueCount) {
    return;
  }
  const double ke0 = p[HillParameters::kKe0];
  std::size_t visited = 0;
  std::int32_t previousTime = 0;
  double ce = 0;
  samples.VisitOldestFirst([&](std::int32_t time, SampleValues values) {
    if (visited == count) {
      return false;
    }
    ++visited;
    StepEffectSite(ce, previousTime, values[kPlasmaPosition], ke0, time);
    values[fittedPosition] = static_cast<float>(HillEffectAt(p, ce));
    return true;
  });
}

}  // namespace

bool HillObjectiveContext::Load() {
  if (!loaded_) {
    loaded_ = true;
    samples_.VisitOldestFirst([&](std::int32_t time, SampleValues values) {
      if (times_.size() == count_) {
        return false;
      }
      const float m = MeasurementOf(values, row_);
      if (IsMeasured(m)) {
        if (!measurements_.empty() && measurements_.back() != m) {
          constant_ = false;
        }
        measuredIndex_.push_back(times_.size());
        measurements_.push_back(m);
      }
      times_.push_back(time);
      plasma_.push_back(values[kPlasmaPosition]);
      return true;
    });
  }
  return !times_.empty();
}

void HillObjectiveContext::ReconstructEffectSite(float ke0) {
  hasKe0_ = true;
  hasGamma_ = false;
  ke0_ = ke0;
  positive_.assign(measuredIndex_.size(), 0);
  logEffectSite_.assign(measuredIndex_.size(), 0.0);
  std::size_t next = 0;
  std::int32_t previousTime = 0;
  double ce = 0;
  for (std::size_t i = 0; i < times_.size() && next < measuredIndex_.size(); ++i) {
    StepEffectSite(ce, previousTime, plasma_[i], ke0, times_[i]);
    if (measuredIndex_[next] == i) {
      positive_[next] = ce > 0;
      logEffectSite_[next] = ce > 0 ? std::log(ce) : 0.0;
      ++next;
    }
  }
}

void HillObjectiveContext::UpdateEffectSitePowers(float gamma) {
  if (hasGamma_ && std::bit_cast<std::uint32_t>(gamma) == std::bit_cast<std::uint32_t>(gamma_)) {
    return;
  }
  hasGamma_ = true;
  gamma_ = gamma;
  effectSitePowers_.resize(measurements_.size());
  for (std::size_t k = 0; k < measurements_.size(); ++k) {
    if (positive_[k] != 0) {
      effectSitePowers_[k] = std::exp(static_cast<double>(gamma) * logEffectSite_[k]);
    }
  }
}

double HillObjectiveContext::SumOfSquares(const float* p) {
  if (const std::optional<double> known = remembered_.Recall(p)) {
    return *known;
  }
  const double sum = SumOfSquaresAnew(p);
  remembered_.Remember(p, sum);
  return sum;
}

double HillObjectiveContext::SumOfSquaresAnew(const float* p) {
  const float ke0 = p[HillParameters::kKe0];
  if (!hasKe0_ || ke0 != ke0_) {
    ReconstructEffectSite(ke0);
  }
  UpdateEffectSitePowers(p[HillParameters::kGamma]);
  const double gamma = p[HillParameters::kGamma];
  const double emax = p[HillParameters::kEmax];
  const double e0 = p[HillParameters::kE0];
  const double c0PowGamma = std::pow(static_cast<double>(p[HillParameters::kC0]), gamma);
  double sum = 0;
  for (std::size_t k = 0; k < measurements_.size(); ++k) {
    double effect = e0;
    if (positive_[k] != 0) {
      const double cePowGamma = effectSitePowers_[k];
      effect = e0 - emax * cePowGamma / (c0PowGamma + cePowGamma);
    }
    const double residual = measurements_[k] - effect;
    sum += residual * residual;
  }
  return sum;
}

float HillObjective(const float* p, void* context, int final) {
  auto& fit = *static_cast<HillObjectiveContext*>(context);
  if (fit.Count() == 0 || !fit.Load()) {
    return hill_objective::kNoUsableData;
  }
  if (const std::optional<float> penalty = HillPenalty(p)) {
    return *penalty;
  }
  if (final == hill_objective::kFinal) {
    WriteFittedValues(p, fit.Samples(), fit.Count(), fit.Row());
  }
  if (fit.MeasurementsConstant()) {
    return hill_objective::kNoUsableData;
  }
  if (fit.Count() < hill_objective::kFewestSamples) {
    return hill_objective::kTooFewSamples;
  }
  return static_cast<float>(fit.SumOfSquares(p));
}
