// The one-dimensional part of the direction-set method: bracketing a minimum on a line with
// golden-section growth and parabolic jumps, Brent's search inside the bracket, and the line
// minimisation that joins them along a direction of the objective's space.
//
// A value that is not finite ends the bracketing and the search at once; they keep the lowest
// finite point they have. That is also how a minimisation that was stopped unwinds through
// them (see minimiser_run.h).
//
// Threads: lineMinimize runs inside powell, on the minimising thread, under the optimiser
// lock. bracketMinimum and brent touch nothing but their arguments.
#pragma once

#include "closedloop/minimiser_run.h"
#include "closedloop/minimiser_types.h"

// From the two points a and b, walks downhill until a, b, c bracket a minimum of f: b lies
// between a and c and fb is not above fa nor fc. On entry only a and b are read; on return
// fa, fb, fc hold f at a, b, c. False when a value that is not finite, or the step limit,
// ended the walk before a bracket was found (the points then are the last ones reached, and
// fc < fb when all values are finite).
bool bracketMinimum(float& a, float& b, float& c, float& fa, float& fb, float& fc,
                    const LineFunction& f);

// Brent's search for the minimum of f within the bracket (ax, bx, cx), to the fractional
// tolerance tol; returns the minimum value and puts its abscissa into xmin. After
// kBrentIterationLimit iterations it returns its best point with `error` set to
// numerical_error::kBrentIterations (else kNone). A non-finite value ends it with its best
// finite point (only f(bx) itself can make the result non-finite).
float brent(float ax, float bx, float cx, const LineFunction& f, float tol, float& xmin,
            int& error);

// Minimises the run's objective from p (1..n) along the direction xi (1..n): on return xi is
// the displacement actually made, p the minimum on the line and fret its value. `probe` (1..n)
// holds the points evaluated. Brent's iteration limit is noted in the run, which goes on. When
// the run ends during the search (stop request, non-finite value) p, xi and fret are left as
// they were; the run keeps the best point seen.
void lineMinimize(CMinimiserRun& run, float* p, float* xi, float* probe, float& fret);

inline constexpr int kBrentIterationLimit = 200;
// Fractional tolerance of the line search inside powell.
inline constexpr float kLineMinimizeTolerance = 2.0e-4f;
// The bracketing walk gives up after this many steps without a bracket.
inline constexpr int kBracketStepLimit = 500;
