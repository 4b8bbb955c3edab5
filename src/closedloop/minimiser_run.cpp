#include "closedloop/minimiser_run.h"

#include <cmath>
#include <limits>

CMinimiserRun::CMinimiserRun(const MinimiserCall& call, MinimiserObjective objective, void* context,
                             int n)
    : call_(call),
      objective_(objective),
      context_(context),
      dimension_(n),
      best_(1, static_cast<std::int16_t>(n)) {
  NoteIfRefused(best_);
}

void CMinimiserRun::Note(int code) const {
  if (call_.errors != nullptr) {
    call_.errors->Add(code);
  }
}

bool CMinimiserRun::NoteIfRefused(const CFloatVector& vector) const {
  if (vector.IsAllocated()) {
    return true;
  }
  Note(vector.AllocationError());
  return false;
}

float CMinimiserRun::Evaluate(const float* p) {
  if (!HasEnded() && call_.stopRequested && call_.stopRequested()) {
    result_ = minimiser_result::kAborted;
  }
  if (HasEnded()) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  const float value = objective_(p, context_, 0);
  ++evaluations_;
  if (!std::isfinite(value)) {
    result_ = minimiser_result::kNonFiniteValue;
    return std::numeric_limits<float>::quiet_NaN();
  }
  Remember(p, value);
  return value;
}

void CMinimiserRun::EndAtLimit(int code) {
  Note(code);
  result_ = minimiser_result::kIterationLimit;
}

void CMinimiserRun::Remember(const float* p, float value) {
  if (hasBest_ && value >= bestValue_) {
    return;
  }
  hasBest_ = true;
  bestValue_ = value;
  for (int j = 1; j <= dimension_; ++j) {
    best_[j] = p[j];
  }
}
