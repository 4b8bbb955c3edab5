// The samples the Bayesian estimator reads: the session's sample history, seen through the
// little the estimator needs of it, so that the estimator knows nothing of how the history is
// kept or guarded.
//
// A sample is its session time and 22 values by position: 0..10 the values of the closed-loop
// variables by index (0 plasma concentration, 1 NIBP mean, 2 BIS, 3 SEF, 4 MEF, 5 NIBP
// diastolic, 6 NIBP systolic, 7 effect-site concentration, 8 EMG, 9 and 10 the analgesia
// index), then the targets and companion values. A measurement of exactly 0 means that the
// monitor had no value.
//
// Threads: the estimator calls both operations on its own thread while the control thread
// appends samples. The implementation guards its storage itself and may hold that guard for the
// whole walk, so a visitor never takes another lock or calls back into the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "closedloop/hill_sample_source.h"

inline constexpr std::size_t kBayesEffectSitePosition = 7;

using BayesSampleValues = std::span<const float, kSampleValueCount>;
// Called per sample, newest first; returning false ends the walk.
using BayesSampleVisitor = std::function<bool(std::int32_t time, BayesSampleValues values)>;

class BayesSampleSource {
 public:
  virtual ~BayesSampleSource() = default;

  // Number of samples now held.
  virtual std::size_t GetSampleCount() const = 0;
  // Walks the samples from the newest while the visitor returns true.
  virtual void ForEachSampleNewestFirst(const BayesSampleVisitor& visitor) const = 0;
};
