#include "closedloop/closed_loop_performance.h"

#include <algorithm>
#include <cmath>

namespace {

// The median of values (taken by value: it is reordered); the mean of the two middle values
// for an even count.
double MedianOf(std::vector<double> values) {
  const std::size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  const double upper = *middle;
  if (n % 2 == 1) {
    return upper;
  }
  const double lower = *std::max_element(values.begin(), middle);
  return (lower + upper) / 2.0;
}

// The least-squares slope of y against x; 0 when x does not vary.
double SlopeOf(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double meanX = 0;
  double meanY = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    meanX += x[i] / n;
    meanY += y[i] / n;
  }
  double sxy = 0;
  double sxx = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - meanX) * (y[i] - meanY);
    sxx += (x[i] - meanX) * (x[i] - meanX);
  }
  return sxx > 0 ? sxy / sxx : 0.0;
}

}  // namespace

void CClosedLoopPerformance::AddSample(std::int32_t second, double measured, double target) {
  if (!(target > 0) || !std::isfinite(target) || !std::isfinite(measured)) {
    return;
  }
  const double error = (measured - target) / target * 100.0;
  samples_.push_back({second, error, std::fabs(measured - target) <= band_});
}

std::optional<ClosedLoopFigures> CClosedLoopPerformance::Figures() const {
  if (samples_.empty()) {
    return std::nullopt;
  }
  std::vector<double> errors;
  std::vector<double> absolute;
  std::vector<double> hours;
  std::size_t within = 0;
  for (const Sample& s : samples_) {
    errors.push_back(s.errorPercent);
    absolute.push_back(std::fabs(s.errorPercent));
    hours.push_back(s.second / 3600.0);
    within += s.withinBand ? 1 : 0;
  }
  ClosedLoopFigures f;
  f.samples = samples_.size();
  f.mdpePercent = MedianOf(errors);
  f.mdapePercent = MedianOf(absolute);
  std::vector<double> aboutBias;
  for (double e : errors) {
    aboutBias.push_back(std::fabs(e - f.mdpePercent));
  }
  f.wobblePercent = MedianOf(aboutBias);
  f.divergencePercentPerHour = SlopeOf(hours, absolute);
  f.withinBandShare = static_cast<double>(within) / static_cast<double>(samples_.size());
  return f;
}
