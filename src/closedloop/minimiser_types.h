// What every minimiser is given besides its start point: the objective, the stop request, the
// log for its trouble reports and the process-wide optimiser lock, and the result codes the
// minimisers return.
#pragma once

#include <functional>

#include "closedloop/numerical_error.h"
#include "platform/result_codes.h"

class COptimiserLock;

// The function minimised: p[1]..p[n] is the point (p[0] is not part of it), `context` is the
// caller's own and never looked into, `flag` is passed as 0 by the minimisers. A value that is
// not finite (not-a-number or infinite) ends the minimisation.
using MinimiserObjective = float (*)(const float* p, void* context, int flag);

// Asked before every evaluation of the objective and while waiting for the optimiser lock;
// true ends the minimisation. Empty: never asked. Called on the minimising thread.
using MinimiserStopRequest = std::function<bool()>;

// A function of one variable, for the bracketing and the line search.
using LineFunction = std::function<float(float)>;

// The surroundings of one minimisation.
struct MinimiserCall {
  COptimiserLock& lock;
  // Where iteration limits and refused memory are noted, by code, for the caller to report;
  // null: nowhere.
  CNumericalErrorLog* errors = nullptr;
  MinimiserStopRequest stopRequested;
};

namespace minimiser_result {
// The tolerance was met.
inline constexpr int kMinimumFound = 0;
// The iteration or evaluation budget ran out: noted once, the best point found is returned.
inline constexpr int kIterationLimit = 1;
// The objective gave a value that is not finite: the best finite point is returned.
inline constexpr int kNonFiniteValue = 2;
// Memory for the working vectors was refused (noted); nothing was changed.
inline constexpr int kAllocationFailure = -2;
// The dimension does not fit the vectors and matrices passed; nothing was changed.
inline constexpr int kBadDimension = -3;
// The stop request ended the minimisation: the best point so far is returned (the start point
// untouched when it came before the first evaluation).
inline constexpr int kAborted = ::kAborted;
}  // namespace minimiser_result
