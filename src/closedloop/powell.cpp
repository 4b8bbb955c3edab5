#include "closedloop/powell.h"

#include <cmath>
#include <limits>

#include "closedloop/line_search.h"
#include "closedloop/minimiser_run.h"
#include "closedloop/optimiser_lock.h"

namespace {

// The working vectors of one minimisation.
struct PowellWork {
  explicit PowellWork(int n)
      : iterationStart(1, static_cast<std::int16_t>(n)),
        extrapolated(1, static_cast<std::int16_t>(n)),
        averageDirection(1, static_cast<std::int16_t>(n)),
        direction(1, static_cast<std::int16_t>(n)),
        probe(1, static_cast<std::int16_t>(n)) {}

  // Every vector refused is noted.
  bool IsAllocated(const CMinimiserRun& run) const {
    bool allocated = true;
    for (const CFloatVector* v : {&iterationStart, &extrapolated, &averageDirection, &direction}) {
      allocated = run.NoteIfRefused(*v) && allocated;
    }
    return allocated && run.NoteIfRefused(probe);
  }

  CFloatVector iterationStart;
  CFloatVector extrapolated;
  CFloatVector averageDirection;
  CFloatVector direction;
  // The points the line searches evaluate.
  CFloatVector probe;
};

// What one sweep over all directions achieved.
struct Sweep {
  float largestDecrease = 0.0f;
  int largestDirection = 0;
};

bool DimensionFits(const CFloatVector& p, const CFloatMatrix& xi, int n) {
  return n >= 1 && n <= INT16_MAX && p.Covers(1, n) && xi.Covers(1, n, 1, n);
}

// One line minimisation along each column of xi in turn; the first direction with the largest
// decrease wins a tie.
Sweep MinimiseAlongEachDirection(CMinimiserRun& run, CFloatVector& p, const CFloatMatrix& xi,
                                 PowellWork& work, float& fret) {
  const int n = run.Dimension();
  Sweep sweep;
  for (int i = 1; i <= n && !run.HasEnded(); ++i) {
    for (int j = 1; j <= n; ++j) {
      work.direction[j] = xi[j][i];
    }
    const float before = fret;
    lineMinimize(run, p.Data(), work.direction.Data(), work.probe.Data(), fret);
    if (std::fabs(before - fret) > sweep.largestDecrease) {
      sweep.largestDecrease = std::fabs(before - fret);
      sweep.largestDirection = i;
    }
  }
  return sweep;
}

bool ToleranceMet(float fp, float fret, float ftol) {
  return 2.0f * std::fabs(fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret));
}

// Looks one iteration's move further ahead and, when the test on the extrapolated value
// favours it, minimises along the average direction and puts it in place of the direction of
// largest decrease.
void TryAverageDirection(CMinimiserRun& run, CFloatVector& p, CFloatMatrix& xi, PowellWork& work,
                         float fp, float& fret, const Sweep& sweep) {
  const int n = run.Dimension();
  for (int j = 1; j <= n; ++j) {
    work.extrapolated[j] = 2.0f * p[j] - work.iterationStart[j];
    work.averageDirection[j] = p[j] - work.iterationStart[j];
    work.iterationStart[j] = p[j];
  }
  const float fptt = run.Evaluate(work.extrapolated.Data());
  if (!(fptt < fp)) {
    return;
  }
  const float gainSquared = (fp - fptt) * (fp - fptt);
  const float t =
      2.0f * (fp - 2.0f * fret + fptt) * gainSquared - sweep.largestDecrease * gainSquared;
  if (!(t < 0.0f)) {
    return;
  }
  lineMinimize(run, p.Data(), work.averageDirection.Data(), work.probe.Data(), fret);
  if (run.HasEnded() || sweep.largestDirection == 0) {
    return;
  }
  for (int j = 1; j <= n; ++j) {
    xi[j][sweep.largestDirection] = work.averageDirection[j];
  }
}

// The point handed back is the lowest finite one the run has seen.
int FinishWithBestPoint(const CMinimiserRun& run, CFloatVector& p, float& fret) {
  if (!run.HasBestPoint()) {
    fret = std::numeric_limits<float>::quiet_NaN();
    return run.Result();
  }
  if (!(fret <= run.BestValue())) {
    for (int j = 1; j <= run.Dimension(); ++j) {
      p[j] = run.BestPoint()[j];
    }
    fret = run.BestValue();
  }
  return run.Result();
}

}  // namespace

int powell(const MinimiserCall& call, CFloatVector& p, CFloatMatrix& xi, int n, float ftol,
           std::int16_t& iterations, float& fret, MinimiserObjective objective, void* context) {
  iterations = 0;
  fret = std::numeric_limits<float>::quiet_NaN();
  if (!DimensionFits(p, xi, n)) {
    return minimiser_result::kBadDimension;
  }
  const COptimiserLockHolder lock(call.lock, call.stopRequested);
  if (!lock.IsHeld()) {
    return minimiser_result::kAborted;
  }
  CMinimiserRun run(call, objective, context, n);
  PowellWork work(n);
  const bool usable = run.IsUsable();
  if (!work.IsAllocated(run) || !usable) {
    return minimiser_result::kAllocationFailure;
  }
  fret = run.Evaluate(p.Data());
  for (int j = 1; j <= n; ++j) {
    work.iterationStart[j] = p[j];
  }
  iterations = 1;
  while (!run.HasEnded()) {
    const float fp = fret;
    const Sweep sweep = MinimiseAlongEachDirection(run, p, xi, work, fret);
    if (run.HasEnded() || ToleranceMet(fp, fret, ftol)) {
      break;
    }
    if (iterations == kPowellIterationLimit) {
      run.EndAtLimit(numerical_error::kPowellIterations);
      break;
    }
    TryAverageDirection(run, p, xi, work, fp, fret, sweep);
    if (run.HasEnded()) {
      break;
    }
    ++iterations;
  }
  return FinishWithBestPoint(run, p, fret);
}
