#include "closedloop/hill_baseline.h"

#include <cmath>
#include <cstddef>

#include "closedloop/hill_measurement.h"

std::optional<float> CHillBaselineMemory::Recall(int row, const HillSampleSource* samples) const {
  const std::lock_guard lock(mutex_);
  if (!holds_ || row != row_ || samples != samples_) {
    return std::nullopt;
  }
  return baseline_;
}

void CHillBaselineMemory::Remember(int row, const HillSampleSource* samples, float baseline) {
  const std::lock_guard lock(mutex_);
  holds_ = true;
  row_ = row;
  samples_ = samples;
  baseline_ = baseline;
}

void CHillBaselineMemory::Forget() {
  const std::lock_guard lock(mutex_);
  holds_ = false;
  samples_ = nullptr;
}

namespace {

float WalkBaseline(int row, HillSampleSource& samples) {
  std::size_t visited = 0;
  std::size_t measurements = 0;
  double sum = 0;
  samples.VisitOldestFirst([&](std::int32_t, SampleValues values) {
    ++visited;
    if (!std::isfinite(values[kPlasmaPosition])) {
      return true;
    }
    if (values[kPlasmaPosition] != 0) {
      return false;
    }
    const float m = MeasurementOf(values, row);
    if (IsMeasured(m)) {
      sum += m;
      ++measurements;
    }
    return true;
  });
  if (visited == 0) {
    return hill_baseline::kNoSamples;
  }
  if (measurements == 0) {
    return hill_baseline::kNoPreDrugMeasurement;
  }
  return static_cast<float>(sum / static_cast<double>(measurements));
}

}  // namespace

float HillBaseline(int row, HillSampleSource& samples, CHillBaselineMemory& memory) {
  if (const std::optional<float> remembered = memory.Recall(row, &samples)) {
    return *remembered;
  }
  const float baseline = WalkBaseline(row, samples);
  memory.Remember(row, &samples, baseline);
  return baseline;
}
