// Reading the measured effects out of a sample, as every Hill fit reads them.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <cmath>
#include <cstddef>

#include "closedloop/hill_sample_source.h"

inline constexpr std::size_t kPlasmaPosition = 0;
// Variables by index 0..10 have a value in a sample; the companion of variable i is at i + 11.
inline constexpr int kLastVariablePosition = 10;
inline constexpr int kCompanionOffset = 11;

// The value of closed-loop variable `row`; 0 (no value) for an index without one.
inline float MeasurementOf(SampleValues values, int row) {
  if (row < 0 || row > kLastVariablePosition) {
    return 0.0f;
  }
  return values[static_cast<std::size_t>(row)];
}

// A measurement of exactly 0 means that the monitor had no value. A value that is not a finite
// number is a damaged reading and counts as no value as well.
inline bool IsMeasured(float m) {
  return m != 0 && std::isfinite(m);
}
