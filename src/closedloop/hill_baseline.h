// The baseline of a measured effect: the mean of its measurements before any drug reached the
// plasma, the E0 from which every fit of the induction starts.
//
// Threads: HillBaseline may be called from any thread. CHillBaselineMemory is shared by the
// estimations of every session in the process; its lock is held only while the memory is read
// or written, never during the walk over the samples, so it is never held together with the
// sample history's lock.
#pragma once

#include <mutex>
#include <optional>

#include "closedloop/hill_sample_source.h"

// The last baseline found, with the row and the samples it was found for. The application
// creates one and hands it to every session.
class CHillBaselineMemory {
 public:
  CHillBaselineMemory() = default;
  CHillBaselineMemory(const CHillBaselineMemory&) = delete;
  CHillBaselineMemory& operator=(const CHillBaselineMemory&) = delete;

  std::optional<float> Recall(int row, const HillSampleSource* samples) const;
  void Remember(int row, const HillSampleSource* samples, float baseline);
  // Every estimation starts with an empty memory, so samples that were cleared and collected
  // anew, or a new session's samples that happen to live where an old session's did, are never
  // answered with an old baseline.
  void Forget();

 private:
  mutable std::mutex mutex_;
  bool holds_ = false;
  int row_ = 0;
  const HillSampleSource* samples_ = nullptr;
  float baseline_ = 0;
};

namespace hill_baseline {
// No measurement of the row before the first sample with drug in the plasma.
inline constexpr float kNoPreDrugMeasurement = -1.0f;
// No samples at all.
inline constexpr float kNoSamples = -3.0f;
}  // namespace hill_baseline

// The mean of the non-zero measurements of variable `row` (position `row` of a sample) in the
// samples before the first one whose plasma concentration is not 0, or one of the codes above.
// A sample with a damaged plasma value (not a finite number) is passed over.
// Answered from `memory` when it holds the same row and samples.
float HillBaseline(int row, HillSampleSource& samples, CHillBaselineMemory& memory);
