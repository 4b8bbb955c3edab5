// The samples a Hill-curve fit reads: the session's sample history, seen through the little the
// estimation needs of it. The session document adapts its history to this interface, so the
// estimator knows nothing of how the history is kept or locked.
//
// A sample is its session time and 22 values by position: 0..10 the values of the closed-loop
// variables by index (0 plasma concentration, 1 NIBP mean, 2 BIS, 3 SEF, 4 MEF, 5 NIBP
// diastolic, 6 NIBP systolic, 7 effect-site concentration, 8 EMG, 9 and 10 the analgesia
// index), 11 the target concentration and 11 + i a companion value of variable i. The final
// evaluation of a fit writes the fitted effect of variable i at position 11 + i.
//
// Threads: the estimator calls both operations on its own thread while the control thread
// appends samples. An implementation guards its storage itself; VisitOldestFirst may hold that
// guard for the whole walk, so a visitor never takes another lock or calls back into the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

inline constexpr std::size_t kSampleValueCount = 22;

// The values of one sample; writable, for the fitted values.
using SampleValues = std::span<float, kSampleValueCount>;
// Called per sample, oldest first; returning false ends the walk.
using SampleVisitor = std::function<bool(std::int32_t time, SampleValues values)>;

class HillSampleSource {
 public:
  virtual ~HillSampleSource() = default;

  // Number of samples now held.
  virtual std::size_t Count() const = 0;
  // Walks the samples from the oldest while the visitor returns true.
  virtual void VisitOldestFirst(const SampleVisitor& visitor) = 0;
};
