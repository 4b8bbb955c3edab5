// Powell's direction-set method: minimises an objective of n variables without derivatives by
// line minimisations along a set of directions, replacing the direction of largest decrease by
// the average direction of an iteration when that promises a better set.
//
// Threads: callable from any worker thread. It holds the optimiser lock of `call` for its whole
// run, so a second minimisation anywhere in the process waits for it. The objective and the
// stop request are called on the calling thread.
#pragma once

#include <cstdint>

#include "closedloop/float_matrix.h"
#include "closedloop/float_vector.h"
#include "closedloop/minimiser_types.h"

// p (1..n): the start point, replaced by the minimum found. xi (1..n x 1..n): column i is
// direction i; updated. ftol: fractional tolerance on the function value. iterations: the
// outer iterations made. fret: the value at p (not-a-number when no finite value was found).
//
// Returns minimiser_result::kMinimumFound, or:
// - kIterationLimit after kPowellIterationLimit iterations, with numerical_error::
//   kPowellIterations noted (once) in the call's log and the best point found;
// - kNonFiniteValue when the objective gave a value that is not finite: best finite point;
// - kAborted when the stop request ended it: best point so far, p untouched when no point was
//   evaluated (for instance when the stop came while waiting for the lock);
// - kBadDimension (n below 1 or beyond p or xi) or kAllocationFailure (each vector refused
//   noted): p and xi untouched.
// Every line search that ran into Brent's iteration limit notes kBrentIterations on the way.
int powell(const MinimiserCall& call, CFloatVector& p, CFloatMatrix& xi, int n, float ftol,
           std::int16_t& iterations, float& fret, MinimiserObjective objective, void* context);

inline constexpr int kPowellIterationLimit = 200;
