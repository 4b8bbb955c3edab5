#include "closedloop/float_vector.h"

#include <new>

#include "closedloop/numerical_error.h"

CFloatVector::CFloatVector(std::int16_t lo, std::int16_t hi, platform::UserInterface* ui) {
  if (lo >= 0 && hi >= lo) {
    values_.reset(new (std::nothrow) float[static_cast<std::size_t>(hi) + 1]());
  }
  if (values_ == nullptr) {
    numericalError(ui, "allocation failure in vector()");
    return;
  }
  low_ = lo;
  high_ = hi;
}

bool CFloatVector::Covers(int first, int last) const {
  return IsAllocated() && first >= low_ && last <= high_;
}
