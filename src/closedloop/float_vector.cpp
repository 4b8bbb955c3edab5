#include "closedloop/float_vector.h"

#include <new>

CFloatVector::CFloatVector(std::int16_t lo, std::int16_t hi) {
  if (lo >= 0 && hi >= lo) {
    values_.reset(new (std::nothrow) float[static_cast<std::size_t>(hi) + 1]());
  }
  if (values_ == nullptr) {
    allocationError_ = numerical_error::kVectorAllocation;
    return;
  }
  low_ = lo;
  high_ = hi;
}

bool CFloatVector::Covers(int first, int last) const {
  return IsAllocated() && first >= low_ && last <= high_;
}
