// The downhill simplex method of Nelder and Mead: a simplex of ndim + 1 points walks, stretches
// and shrinks over the objective until the values at its vertices agree to a fractional
// tolerance.
//
// Threads: callable from any worker thread. It holds the optimiser lock of `call` for its whole
// run, so a second minimisation anywhere in the process waits for it. The objective and the
// stop request are called on the calling thread.
#pragma once

#include <cstdint>

#include "closedloop/float_matrix.h"
#include "closedloop/float_vector.h"
#include "closedloop/minimiser_types.h"

// p: the simplex, rows 1..ndim+1 (the vertices) of columns 1..ndim. y (1..ndim+1) must hold the
// objective at each vertex on entry; on return it holds the values at the vertices of the
// final simplex, and row 1 is its lowest vertex. ftol: fractional tolerance on the spread of
// the values. nfunk: evaluations of the objective made.
//
// Returns minimiser_result::kMinimumFound when the values agree within ftol, or:
// - kIterationLimit once kAmoebaEvaluationBudget evaluations are spent, with numerical_error::
//   kAmoebaIterations noted (once) in the call's log;
// - kNonFiniteValue when the objective (or y on entry) gave a value that is not finite; such a
//   point never becomes a vertex;
// - kAborted when the stop request ended it (before the lock was taken: nothing touched);
// - kBadDimension (ndim below 1 or beyond p or y) or kAllocationFailure (each vector refused
//   noted): nothing touched.
// Whenever the simplex was worked on, row 1 and y[1] are its best vertex on return.
int amoeba(const MinimiserCall& call, CFloatMatrix& p, CFloatVector& y, int ndim, float ftol,
           MinimiserObjective objective, void* context, std::int16_t& nfunk);

inline constexpr int kAmoebaEvaluationBudget = 5000;
