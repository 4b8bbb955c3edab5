#include "ui/trend_graph/time_axis.h"

#include <algorithm>
#include <array>

namespace {

std::int64_t RoundDown(std::int64_t value, std::int64_t step) {
  const std::int64_t quotient = value / step;
  return (value % step != 0 && value < 0 ? quotient - 1 : quotient) * step;
}

std::int64_t RoundUp(std::int64_t value, std::int64_t step) {
  return -RoundDown(-value, step);
}

}  // namespace

std::int64_t TimeAxis::TickStep(std::int64_t span_s) {
  constexpr std::array<std::int64_t, 4> kFixedSteps_s = {60, 300, 900, 1800};
  std::int64_t step = kFixedSteps_s[0];
  for (std::int64_t fixed : kFixedSteps_s) {
    step = fixed;
    if (span_s / step <= kMostTicks) {
      return step;
    }
  }
  bool doubleNext = true;
  while (span_s / step > kMostTicks) {
    step = doubleNext ? step * 2 : step * 5 / 2;
    doubleNext = !doubleNext;
  }
  return step;
}

TimeAxis TimeAxis::For(std::optional<std::int32_t> newest_s, const TrendWindow& window) {
  std::int64_t end = window.end_s ? *window.end_s : newest_s.value_or(0);
  if (end == 0) {
    end = kEmptyEnd_s;
  }
  const std::int64_t start =
      window.length_s > 0 ? std::max<std::int64_t>(end - window.length_s, 0) : std::int64_t{0};
  TimeAxis axis;
  axis.step_s = TickStep(end - start);
  axis.start_s = RoundDown(start, axis.step_s);
  axis.end_s = std::max(RoundUp(end, axis.step_s), axis.start_s + axis.step_s);
  return axis;
}
