#include "ui/trend_graph/value_axis.h"

#include <algorithm>
#include <cmath>

namespace {

// The values are floats shown to one decimal: a quotient within this of a whole number is
// that number, so that 0.3 on a step of 0.1 stays on the third tick instead of rising to a
// fourth through rounding noise.
constexpr double kWholeTolerance = 1e-6;

constexpr double kNoData = 1e40;

double LargestShown(std::span<const SampleRecord> samples, std::span<const TrendCurve> curves,
                    std::int64_t start_s) {
  double largest = 0;
  for (auto sample = samples.rbegin(); sample != samples.rend(); ++sample) {
    for (const TrendCurve& curve : curves) {
      const double value = curve.ValueOf(*sample);
      if (value > 0) {
        largest = std::max(largest, value);
      }
    }
    if (sample->time < start_s) {
      break;
    }
  }
  return largest;
}

}  // namespace

// The steps 0.1, 0.2, 0.5, 1, 2, 5, ... come from their mantissa and power of ten, so that
// no product of factors drifts off the decimal value.
double ValueAxis::TickStep(double span) {
  constexpr double kMantissas[] = {1, 2, 5};
  for (int pass = 0;; ++pass) {
    const double step = kMantissas[pass % 3] * std::pow(10.0, pass / 3 - 1);
    if (span / step <= kMostTicks + kWholeTolerance || !std::isfinite(step)) {
      return step;
    }
  }
}

ValueAxis ValueAxis::For(std::span<const SampleRecord> samples, std::span<const TrendCurve> curves,
                         std::int64_t start_s) {
  ValueAxis axis;
  axis.largest = LargestShown(samples, curves, start_s);
  if (axis.largest == 0 || axis.largest >= kNoData) {
    axis.largest = kEmptyLargest;
  }
  axis.smallest = 0;
  axis.step = TickStep(axis.largest - axis.smallest);
  axis.smallest = std::floor(axis.smallest / axis.step + kWholeTolerance) * axis.step;
  axis.largest = std::ceil(axis.largest / axis.step - kWholeTolerance) * axis.step;
  return axis;
}

int ValueAxis::TickCount() const {
  return static_cast<int>(std::lround((largest - smallest) / step)) + 1;
}
