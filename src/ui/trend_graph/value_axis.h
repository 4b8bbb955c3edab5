// ValueAxis: the value range of a trend pane and the spacing of its value ticks. The range
// runs from 0 to the largest value that any curve of the pane shows in the time window
// (100 when there is none) and the tick step is the first of 0.1, 0.2, 0.5, 1, 2, 5, 10, ...
// with which at most ten steps span it; the top is then raised to a whole step.
//
// Values of 0 and below are the monitors' marks for "no value" (0: no new data, -1: not
// valid) and are never drawn, so they take no part in the range either: a monitor without a
// value would otherwise pull the axis below 0 under a curve that never goes there.
#pragma once

#include <cstdint>
#include <span>

#include "session/sample_history.h"
#include "ui/trend_graph/trend_curve.h"

struct ValueAxis {
  static constexpr double kEmptyLargest = 100;
  static constexpr double kMostTicks = 10;

  double smallest = 0;
  double largest = kEmptyLargest;
  double step = 10;

  // `samples`: oldest first. The range takes the samples from the newest back to, and
  // including, the first one before `start_s`.
  static ValueAxis For(std::span<const SampleRecord> samples, std::span<const TrendCurve> curves,
                       std::int64_t start_s);

  // The tick step for a range `span` wide.
  static double TickStep(double span);

  // Ticks from the smallest to the largest value, both included.
  int TickCount() const;
  double Tick(int index) const { return smallest + index * step; }
};
