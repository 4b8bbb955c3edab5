#include "pk/decrement_times.h"

#include <algorithm>
#include <cmath>

#include "pk/pk_model.h"

namespace {

// Enough halvings to close any bracket of doubles down to neighbouring values.
constexpr int kMaxHalvings = 2100;

double Sum(std::span<const DecayTerm> terms, double t) {
  double sum = 0;
  for (const DecayTerm& term : terms) {
    sum += term.coefficient * std::exp(-term.rate_per_s * t);
  }
  return sum;
}

// Sorted by rate, terms of the same rate merged, terms without weight dropped.
std::vector<DecayTerm> Normalised(std::vector<DecayTerm> terms) {
  std::sort(terms.begin(), terms.end(),
            [](const DecayTerm& a, const DecayTerm& b) { return a.rate_per_s < b.rate_per_s; });
  std::vector<DecayTerm> merged;
  for (const DecayTerm& term : terms) {
    if (!merged.empty() && merged.back().rate_per_s == term.rate_per_s) {
      merged.back().coefficient += term.coefficient;
    } else {
      merged.push_back(term);
    }
  }
  std::erase_if(merged, [](const DecayTerm& term) { return term.coefficient == 0; });
  return merged;
}

// The derivative multiplied by exp(slowest rate × t): the same zeros, and its slowest term is
// a constant, which the next derivative drops, so the recursion ends.
std::vector<DecayTerm> ScaledDerivative(const std::vector<DecayTerm>& terms) {
  const double slowest = terms.front().rate_per_s;
  std::vector<DecayTerm> derivative;
  for (const DecayTerm& term : terms) {
    derivative.push_back({-term.rate_per_s * term.coefficient, term.rate_per_s - slowest});
  }
  return Normalised(std::move(derivative));
}

// The zero of a monotone stretch whose ends have opposite signs.
double Bisect(std::span<const DecayTerm> terms, double low, double high) {
  const bool lowPositive = Sum(terms, low) > 0;
  for (int i = 0; i < kMaxHalvings; ++i) {
    const double middle = low + (high - low) / 2;
    if (middle <= low || middle >= high) {
      break;
    }
    const double value = Sum(terms, middle);
    if (value == 0) {
      return middle;
    }
    if ((value > 0) == lowPositive) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low + (high - low) / 2;
}

// Every zero of the sum within [low, high], ascending.
std::vector<double> ZerosBetween(const std::vector<DecayTerm>& terms, double low, double high) {
  std::vector<double> zeros;
  if (terms.size() < 2) {
    return zeros;  // one exponential term is never 0
  }
  std::vector<double> points = {low};
  for (double extremum : ZerosBetween(ScaledDerivative(terms), low, high)) {
    if (extremum > points.back() && extremum < high) {
      points.push_back(extremum);
    }
  }
  points.push_back(high);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double from = Sum(terms, points[i]);
    const double to = Sum(terms, points[i + 1]);
    if (from == 0) {
      zeros.push_back(points[i]);
    } else if (to != 0 && (from > 0) != (to > 0)) {
      zeros.push_back(Bisect(terms, points[i], points[i + 1]));
    }
  }
  if (Sum(terms, high) == 0) {
    zeros.push_back(high);
  }
  return zeros;
}

std::optional<double> NoneForNonNumbers(std::optional<double> seconds) {
  if (seconds && !std::isfinite(*seconds)) {
    return std::nullopt;
  }
  return seconds;
}

}  // namespace

CDecrementTimes::CDecrementTimes(const CPkModel& model, const PkState& state)
    : hasEffectSite_(model.hasEffectSite != 0) {
  for (std::size_t i = 1; i <= 3; ++i) {
    plasma_.push_back({state.plasma[i], model.mLambda[i]});
  }
  for (std::size_t i = 1; i <= 4; ++i) {
    effect_.push_back({state.effect[i], model.mLambda[i]});
  }
}

double CDecrementTimes::PlasmaAtStop() const {
  return Sum(plasma_, 0);
}

double CDecrementTimes::EffectAtStop() const {
  return Sum(effect_, 0);
}

std::optional<double> CDecrementTimes::PlasmaSecondsTo(double concentration) const {
  return SecondsToFallTo(plasma_, concentration);
}

std::optional<double> CDecrementTimes::EffectSecondsTo(double concentration) const {
  if (!hasEffectSite_) {
    return std::nullopt;
  }
  return SecondsToFallTo(effect_, concentration);
}

std::optional<double> CDecrementTimes::ContextSensitiveHalfTimeSeconds() const {
  const double atStop = PlasmaAtStop();
  if (!(atStop > 0)) {
    return std::nullopt;
  }
  return PlasmaSecondsTo(atStop / 2);
}

std::optional<double> CDecrementTimes::SecondsToFallTo(std::span<const DecayTerm> terms,
                                                       double concentration) {
  if (!(concentration > 0) || !std::isfinite(concentration)) {
    return std::nullopt;
  }
  std::vector<DecayTerm> all(terms.begin(), terms.end());
  for (const DecayTerm& term : all) {
    if (!std::isfinite(term.coefficient) || !std::isfinite(term.rate_per_s) ||
        term.rate_per_s < 0) {
      return std::nullopt;
    }
  }
  // The excess over the value: the concentration has fallen to it where this is 0 or below.
  all.push_back({-concentration, 0});
  const std::vector<DecayTerm> excess = Normalised(std::move(all));
  double lasting = 0;  // what never decays
  double decaying = 0;
  double slowestRate = 0;
  for (const DecayTerm& term : excess) {
    if (term.rate_per_s == 0) {
      lasting += term.coefficient;
    } else {
      decaying += std::fabs(term.coefficient);
      slowestRate = slowestRate == 0 ? term.rate_per_s : std::min(slowestRate, term.rate_per_s);
    }
  }
  if (lasting >= 0) {
    return std::nullopt;  // it stays at or above the value for ever
  }
  if (decaying == 0) {
    return 0.0;
  }
  // Past this second the decaying terms together are smaller than the margin: below for good.
  const double bound = std::max(0.0, std::log(decaying / -lasting) / slowestRate);
  if (!std::isfinite(bound)) {
    return std::nullopt;
  }
  // Between two neighbouring zeros the excess keeps one sign: walk back from the last zero
  // over stretches where it is not above 0.
  const std::vector<double> zeros = ZerosBetween(excess, 0, bound);
  for (std::size_t i = zeros.size(); i-- > 0;) {
    const double before = i == 0 ? 0 : zeros[i - 1];
    if (zeros[i] > before && Sum(excess, before + (zeros[i] - before) / 2) > 0) {
      return NoneForNonNumbers(zeros[i]);
    }
  }
  return Sum(excess, 0) > 0 ? NoneForNonNumbers(bound) : std::optional<double>(0.0);
}
