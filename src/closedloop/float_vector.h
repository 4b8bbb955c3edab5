// A single-precision vector indexed lo..hi (in practice 1..n), as the Hill fits number their
// parameters. The storage also covers the indices 0..lo-1, unused, so that Data() is a plain
// pointer on which p[lo]..p[hi] are valid: the objective functions receive exactly that.
//
// Threads: an object belongs to the thread that uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "closedloop/numerical_error.h"

class CFloatVector {
 public:
  // An empty vector (IsAllocated() false).
  CFloatVector() = default;
  // Elements lo..hi, all 0. Bounds with lo < 0 or hi < lo, or memory refused, give an empty
  // vector whose AllocationError() is numerical_error::kVectorAllocation.
  CFloatVector(std::int16_t lo, std::int16_t hi);

  bool IsAllocated() const { return values_ != nullptr; }
  // numerical_error::kNone, or the report of a construction that failed.
  int AllocationError() const { return allocationError_; }
  std::int16_t Low() const { return low_; }
  std::int16_t High() const { return high_; }
  // True when the vector is allocated and holds the indices first..last.
  bool Covers(int first, int last) const;

  float& operator[](int index) { return values_[static_cast<std::size_t>(index)]; }
  float operator[](int index) const { return values_[static_cast<std::size_t>(index)]; }
  // Data()[i] is element i for Low() <= i <= High().
  float* Data() { return values_.get(); }
  const float* Data() const { return values_.get(); }

 private:
  std::unique_ptr<float[]> values_;
  std::int16_t low_ = 1;
  std::int16_t high_ = 0;
  int allocationError_ = numerical_error::kNone;
};
