// Target-controlled infusion: the rate of the next control interval that brings the modelled
// plasma or effect-site concentration to the target.
//
// Whatever the state or the tables hold, the rate handed to the pump is a finite number from 0
// to maxRate_per_s: a model that was refused, a table entry that is not positive or a prediction
// that is not a number give no drug rather than a wrong one.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "pk/model_messages.h"
#include "pk/pk_model.h"

namespace {

constexpr std::string_view kMaxConcentrationExceeded = "Max. desired concentration exceeded ! ";
// Within this fraction of the target the effect site is steered through the plasma.
constexpr double kNearTargetFraction = 0.05;
// The planned effect-site peak may miss the target by this fraction.
constexpr double kPeakToleranceFraction = 0.0001;
// Below this rate (amount/s) effect-site steering gives nothing and may wait for the peak.
constexpr double kNegligibleRate = 0.00001;
// Each refinement moves the planned peak by whole seconds, so a few steps normally do; this
// only keeps a pathological state from holding the control thread.
constexpr int kMaxPeakRefinements = 50;

// The rate that adds `deficit` with a unit response of `unitResponse`; 0 when the response
// cannot carry a rate.
double RateFor(double deficit, double unitResponse) {
  if (!(unitResponse > 0)) {
    return 0;
  }
  const double rate = deficit / unitResponse;
  return std::isfinite(rate) ? rate : 0;
}

bool TablesCoverInterval(const CPkModel& model) {
  return model.IsUsable() && model.interval >= 1 &&
         model.interval < static_cast<int>(CPkModel::kPlasmaUdfSize) - 1;
}

bool EffectTableCoversInterval(const CPkModel& model) {
  return model.hasEffectSite != 0 && model.peakTime >= model.interval &&
         model.peakTime + 1 < CPkModel::kEffectUdfSize;
}

double UnitResponse(const std::array<double, CPkModel::kEffectUdfSize>& table, std::int32_t t) {
  return table[static_cast<std::size_t>(t)];
}

double PlasmaRate(CPkModel& m, const PkState& state, double target) {
  const double unitResponse = m.plasmaUdf[static_cast<std::size_t>(m.interval)];
  if (state.plasma[1] == 0) {
    return RateFor(target, unitResponse);
  }
  const double predicted =
      m.PredictConcentration(state.plasma[1], state.plasma[2], state.plasma[3], 0, m.interval, 0);
  if (target <= predicted) {
    return 0;
  }
  return RateFor(target - predicted, unitResponse);
}

// The effect-site concentration at second t of the planned course: the free decay of the
// current state plus one interval of infusion at `rate`.
double PlannedEffect(CPkModel& m, const std::array<double, 5>& effect, double rate,
                     std::int32_t t) {
  const double decay = m.PredictConcentration(effect[1], effect[2], effect[3], effect[4], t, 1);
  if (t > m.peakTime + 1) {
    return decay;
  }
  return decay + rate * UnitResponse(m.effectUdf, t);
}

double EffectSiteRate(CPkModel& m, const PkState& state, double target, std::int16_t& wait,
                      std::int16_t& peakEstimateSeconds) {
  const std::array<double, 5>& effect = state.effect;
  if (state.plasma[1] == 0) {
    peakEstimateSeconds = static_cast<std::int16_t>(m.peakTime);
    return RateFor(target, UnitResponse(m.effectUdf, m.peakTime));
  }
  std::fill_n(m.predictionCache.begin(), m.peakTime + 2, 0.0);
  const double atIntervalEnd =
      m.PredictConcentration(effect[1], effect[2], effect[3], effect[4], m.interval, 1);
  if (!std::isfinite(atIntervalEnd) || target < atIntervalEnd) {
    return 0;
  }
  std::int32_t t = std::clamp<std::int32_t>(peakEstimateSeconds, m.interval + 1, m.peakTime + 1);
  const auto rateToReach = [&](std::int32_t second) {
    const double freeDecay =
        m.PredictConcentration(effect[1], effect[2], effect[3], effect[4], second, 1);
    return RateFor(target - freeDecay, UnitResponse(m.effectUdf, second));
  };
  double rate = rateToReach(t);
  t = m.FindPeak(t, rate, effect);
  double miss = std::fabs(PlannedEffect(m, effect, rate, t) - target);
  double bestRate = rate, bestMiss = miss;
  std::int32_t bestPeak = t;
  const double tolerance = kPeakToleranceFraction * target;
  int refinements = 0;
  while (miss > tolerance && refinements < kMaxPeakRefinements) {
    ++refinements;
    rate = rateToReach(t);
    t = m.FindPeak(t, rate, effect);
    miss = std::fabs(PlannedEffect(m, effect, rate, t) - target);
    if (miss < bestMiss) {
      bestRate = rate, bestMiss = miss, bestPeak = t;
    }
  }
  if (miss > tolerance && m.document != nullptr) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Effect-site peak not within tolerance after %d refinements: rate %g, peak at "
                  "%d s misses the target by %g\n",
                  refinements, bestRate, static_cast<int>(bestPeak), bestMiss);
    m.document->WriteErrorText(line);
  }
  peakEstimateSeconds = static_cast<std::int16_t>(bestPeak);
  if (bestRate < kNegligibleRate && bestPeak < 2 * m.interval) {
    wait = static_cast<std::int16_t>(bestPeak - m.interval);
    return 0;
  }
  return bestRate;
}

}  // namespace

double CPkModel::FindInfusionRate(const PkState& state, double target, std::int16_t& wait,
                                  std::int32_t effectSite, std::int16_t& peakEstimateSeconds) {
  wait = 0;
  if (!TablesCoverInterval(*this) || !(target > 0) || !std::isfinite(target)) {
    return 0;
  }
  if (target > maxConcentration) {
    pk_messages::ShowModelWarning(*this, kMaxConcentrationExceeded);
    target = maxConcentration;
  }
  double rate = 0;
  // A set without an effect site has no effect-site table: it is steered through the plasma.
  const bool steerEffectSite =
      effectSite != 0 && EffectTableCoversInterval(*this) &&
      !(std::fabs(target - state.EffectConcentration()) < kNearTargetFraction * target);
  if (!steerEffectSite) {
    rate = PlasmaRate(*this, state, target);
  } else {
    rate = EffectSiteRate(*this, state, target, wait, peakEstimateSeconds);
  }
  if (!std::isfinite(rate) || rate <= 0 || !(maxRate_per_s > 0)) {
    return 0;
  }
  return std::min(rate, maxRate_per_s);
}

std::int32_t CPkModel::FindPeak(std::int32_t t, double rate,
                                const std::array<double, 5>& effectState) {
  if (!EffectTableCoversInterval(*this)) {
    return interval;
  }
  const std::int32_t last = peakTime + 1;
  t = std::clamp<std::int32_t>(t, interval, last);
  double previous = PlannedEffect(*this, effectState, rate, t - 1);
  double current = PlannedEffect(*this, effectState, rate, t);
  double next = PlannedEffect(*this, effectState, rate, t + 1);
  for (;;) {
    if (current < previous) {
      if (t <= interval) {
        return t;
      }
      --t;
      next = current;
      current = previous;
      previous = PlannedEffect(*this, effectState, rate, t - 1);
    } else if (current < next && t < last) {
      ++t;
      previous = current;
      current = next;
      next = PlannedEffect(*this, effectState, rate, t + 1);
    } else {
      return t;
    }
  }
}
