#include "closedloop/amoeba.h"

#include <cmath>
#include <utility>

#include "closedloop/minimiser_run.h"
#include "closedloop/optimiser_lock.h"

namespace {

// Factors of the trial points along the line from the worst vertex through the centre of the
// opposite face: its mirror image, twice as far, and half way.
constexpr float kReflection = -1.0f;
constexpr float kExpansion = 2.0f;
constexpr float kContraction = 0.5f;

struct VertexOrder {
  int lowest = 1;
  int highest = 1;
  int nextHighest = 1;
};

bool DimensionFits(const CFloatMatrix& p, const CFloatVector& y, int ndim) {
  return ndim >= 1 && ndim < INT16_MAX && p.Covers(1, ndim + 1, 1, ndim) && y.Covers(1, ndim + 1);
}

class CSimplexSearch {
 public:
  CSimplexSearch(CMinimiserRun& run, CFloatMatrix& p, CFloatVector& y)
      : run_(run),
        p_(p),
        y_(y),
        ndim_(run.Dimension()),
        vertices_(ndim_ + 1),
        columnSums_(1, static_cast<std::int16_t>(ndim_)),
        trial_(1, static_cast<std::int16_t>(ndim_)) {}

  // Every vector refused is noted.
  bool IsAllocated() const {
    const bool sums = run_.NoteIfRefused(columnSums_);
    return run_.NoteIfRefused(trial_) && sums;
  }

  void Run(float ftol);
  void MoveLowestToFirst();

 private:
  bool ValuesAreFinite() const;
  VertexOrder Order() const;
  bool ToleranceMet(const VertexOrder& order, float ftol) const;
  void Step(const VertexOrder& order);
  float TryAlongWorst(int highest, float factor);
  void ShrinkTowards(int lowest);
  void SumColumns();

  CMinimiserRun& run_;
  CFloatMatrix& p_;
  CFloatVector& y_;
  const int ndim_;
  const int vertices_;
  CFloatVector columnSums_;
  CFloatVector trial_;
};

void CSimplexSearch::Run(float ftol) {
  if (!ValuesAreFinite()) {
    run_.End(minimiser_result::kNonFiniteValue);
    return;
  }
  SumColumns();
  while (!run_.HasEnded()) {
    const VertexOrder order = Order();
    if (ToleranceMet(order, ftol)) {
      return;
    }
    if (run_.Evaluations() >= kAmoebaEvaluationBudget) {
      run_.EndAtLimit(numerical_error::kAmoebaIterations);
      return;
    }
    Step(order);
  }
}

bool CSimplexSearch::ValuesAreFinite() const {
  for (int i = 1; i <= vertices_; ++i) {
    if (!std::isfinite(y_[i])) {
      return false;
    }
  }
  return true;
}

// The lowest vertex (the first of equals), the highest and the next highest.
VertexOrder CSimplexSearch::Order() const {
  VertexOrder order;
  if (y_[1] > y_[2]) {
    order.highest = 1;
    order.nextHighest = 2;
  } else {
    order.highest = 2;
    order.nextHighest = 1;
  }
  for (int i = 1; i <= vertices_; ++i) {
    if (y_[i] < y_[order.lowest]) {
      order.lowest = i;
    }
    if (y_[i] > y_[order.highest]) {
      order.nextHighest = order.highest;
      order.highest = i;
    } else if (y_[i] > y_[order.nextHighest] && i != order.highest) {
      order.nextHighest = i;
    }
  }
  return order;
}

// A simplex whose values are all exactly zero has nothing left to improve.
bool CSimplexSearch::ToleranceMet(const VertexOrder& order, float ftol) const {
  const float high = y_[order.highest];
  const float low = y_[order.lowest];
  const float scale = std::fabs(high) + std::fabs(low);
  const float spread = scale > 0.0f ? 2.0f * std::fabs(high - low) / scale : 0.0f;
  return spread < ftol;
}

// Reflect the worst vertex; on success stretch further, on failure pull it in, and when even
// that fails draw the whole simplex towards its best vertex.
void CSimplexSearch::Step(const VertexOrder& order) {
  const float reflected = TryAlongWorst(order.highest, kReflection);
  if (run_.HasEnded()) {
    return;
  }
  if (reflected <= y_[order.lowest]) {
    TryAlongWorst(order.highest, kExpansion);
    return;
  }
  if (reflected < y_[order.nextHighest]) {
    return;
  }
  const float worstBefore = y_[order.highest];
  const float contracted = TryAlongWorst(order.highest, kContraction);
  if (!run_.HasEnded() && contracted >= worstBefore) {
    ShrinkTowards(order.lowest);
  }
}

// The point at `factor` along the line from the centre of the face opposite the worst vertex
// through that vertex (1: the vertex itself); it replaces the worst vertex when it is lower.
float CSimplexSearch::TryAlongWorst(int highest, float factor) {
  const float faceShare = (1.0f - factor) / static_cast<float>(ndim_);
  const float vertexShare = faceShare - factor;
  float* worst = p_[highest];
  for (int j = 1; j <= ndim_; ++j) {
    trial_[j] = columnSums_[j] * faceShare - worst[j] * vertexShare;
  }
  const float value = run_.Evaluate(trial_.Data());
  if (run_.HasEnded() || !(value < y_[highest])) {
    return value;
  }
  y_[highest] = value;
  for (int j = 1; j <= ndim_; ++j) {
    columnSums_[j] += trial_[j] - worst[j];
    worst[j] = trial_[j];
  }
  return value;
}

void CSimplexSearch::ShrinkTowards(int lowest) {
  const float* best = p_[lowest];
  for (int i = 1; i <= vertices_ && !run_.HasEnded(); ++i) {
    if (i == lowest) {
      continue;
    }
    for (int j = 1; j <= ndim_; ++j) {
      trial_[j] = 0.5f * (p_[i][j] + best[j]);
    }
    const float value = run_.Evaluate(trial_.Data());
    if (run_.HasEnded()) {
      break;
    }
    for (int j = 1; j <= ndim_; ++j) {
      p_[i][j] = trial_[j];
    }
    y_[i] = value;
  }
  SumColumns();
}

void CSimplexSearch::SumColumns() {
  for (int j = 1; j <= ndim_; ++j) {
    float sum = 0.0f;
    for (int i = 1; i <= vertices_; ++i) {
      sum += p_[i][j];
    }
    columnSums_[j] = sum;
  }
}

// The first lowest finite vertex changes places with vertex 1.
void CSimplexSearch::MoveLowestToFirst() {
  int lowest = 1;
  for (int i = 1; i <= vertices_; ++i) {
    if (std::isfinite(y_[i]) && !(y_[lowest] <= y_[i])) {
      lowest = i;
    }
  }
  if (lowest == 1) {
    return;
  }
  std::swap(y_[1], y_[lowest]);
  for (int j = 1; j <= ndim_; ++j) {
    std::swap(p_[1][j], p_[lowest][j]);
  }
}

}  // namespace

int amoeba(const MinimiserCall& call, CFloatMatrix& p, CFloatVector& y, int ndim, float ftol,
           MinimiserObjective objective, void* context, std::int16_t& nfunk) {
  nfunk = 0;
  if (!DimensionFits(p, y, ndim)) {
    return minimiser_result::kBadDimension;
  }
  const COptimiserLockHolder lock(call.lock, call.stopRequested);
  if (!lock.IsHeld()) {
    return minimiser_result::kAborted;
  }
  CMinimiserRun run(call, objective, context, ndim);
  CSimplexSearch search(run, p, y);
  const bool usable = run.IsUsable();
  if (!search.IsAllocated() || !usable) {
    return minimiser_result::kAllocationFailure;
  }
  search.Run(ftol);
  search.MoveLowestToFirst();
  nfunk = static_cast<std::int16_t>(run.Evaluations());
  return run.Result();
}
