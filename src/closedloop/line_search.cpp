#include "closedloop/line_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "closedloop/numerical_error.h"

namespace {

// Each golden step outwards enlarges the last interval by this ratio.
constexpr float kGoldenGrowth = 1.618034f;
// A parabolic jump may reach at most this many last intervals beyond the outer point.
constexpr float kJumpLimit = 100.0f;
// Keeps the parabola's denominator away from zero when the three points are collinear.
constexpr float kTinyDenominator = 1.0e-20f;
// The share of the larger part of the interval that a golden-section step goes into.
constexpr float kGoldenFraction = 0.381966f;
// An absolute tolerance for minima that lie at zero, where a fractional one means nothing.
constexpr float kAbsoluteFloor = 1.0e-10f;

float NotANumber() {
  return std::numeric_limits<float>::quiet_NaN();
}

// f at x, or not-a-number when x itself has run off to infinity. The walk and the search take
// any callable: lineMinimize hands them its line directly, without the call through a
// std::function for each of the thousands of points of a minimisation.
template <typename Function>
float ValueAt(const Function& f, float x) {
  return std::isfinite(x) ? f(x) : NotANumber();
}

// One golden step outwards beyond `outer`, away from `inner`.
float GrowBeyond(float inner, float outer) {
  return outer + kGoldenGrowth * (outer - inner);
}

// True when x lies strictly between the two ends (in either order).
bool StrictlyBetween(float x, float end1, float end2) {
  return (end1 - x) * (x - end2) > 0.0f;
}

// The abscissa of the vertex of the parabola through the three points.
float ParabolaVertex(float a, float b, float c, float fa, float fb, float fc) {
  const float r = (b - a) * (fb - fc);
  const float q = (b - c) * (fb - fa);
  const float denominator = std::copysign(std::max(std::fabs(q - r), kTinyDenominator), q - r);
  return b - ((b - c) * q - (b - a) * r) / (2.0f * denominator);
}

// The three points of the bracketing walk and their values.
struct Bracket {
  float a, b, c;
  float fa, fb, fc;

  void Advance(float u, float fu) {
    a = std::exchange(b, std::exchange(c, u));
    fa = std::exchange(fb, std::exchange(fc, fu));
  }
};

enum class WalkStep { kBracketed, kGoOn, kNonFinite };

// One step of the walk while fb > fc: a parabolic jump if it is usable, else a golden step.
template <typename Function>
WalkStep WalkOneStep(Bracket& t, const Function& f) {
  float u = ParabolaVertex(t.a, t.b, t.c, t.fa, t.fb, t.fc);
  const float jumpLimit = t.b + kJumpLimit * (t.c - t.b);
  float fu;
  if (StrictlyBetween(u, t.b, t.c)) {
    fu = ValueAt(f, u);
    if (fu < t.fc) {
      t.a = std::exchange(t.b, u);
      t.fa = std::exchange(t.fb, fu);
      return WalkStep::kBracketed;
    }
    if (fu > t.fb) {
      t.c = u;
      t.fc = fu;
      return WalkStep::kBracketed;
    }
    if (!std::isfinite(fu)) {
      return WalkStep::kNonFinite;
    }
    u = GrowBeyond(t.b, t.c);
    fu = ValueAt(f, u);
  } else if (StrictlyBetween(u, t.c, jumpLimit)) {
    fu = ValueAt(f, u);
    if (fu < t.fc) {
      t.b = std::exchange(t.c, u);
      t.fb = std::exchange(t.fc, fu);
      u = GrowBeyond(t.b, t.c);
      fu = ValueAt(f, u);
    }
  } else if ((u - jumpLimit) * (jumpLimit - t.c) >= 0.0f) {
    u = jumpLimit;
    fu = ValueAt(f, u);
  } else {
    u = GrowBeyond(t.b, t.c);
    fu = ValueAt(f, u);
  }
  if (!std::isfinite(fu)) {
    return WalkStep::kNonFinite;
  }
  t.Advance(u, fu);
  return WalkStep::kGoOn;
}

template <typename Function>
bool WalkDownhill(Bracket& t, const Function& f) {
  for (int step = 0; step < kBracketStepLimit; ++step) {
    if (!std::isfinite(t.fc)) {
      return false;
    }
    if (!(t.fb > t.fc)) {
      return true;
    }
    const WalkStep outcome = WalkOneStep(t, f);
    if (outcome == WalkStep::kBracketed) {
      return true;
    }
    if (outcome == WalkStep::kNonFinite) {
      return false;
    }
  }
  return false;
}

// Brent's search state: the interval (a, b) that holds the minimum, the best point x, the
// second best w, the previous w in v, the last step d and the step before it in e.
struct Search {
  float a, b;
  float x, w, v;
  float fx, fw, fv;
  float d = 0.0f;
  float e = 0.0f;
};

// A parabola through x, w and v; true when its vertex is a step that may be taken (it lies
// inside the interval and is less than half the step before last). Leaves the previous step in
// s.e either way.
bool TryParabolicStep(Search& s, float xm, float tol1, float tol2) {
  const float r = (s.x - s.w) * (s.fx - s.fv);
  float q = (s.x - s.v) * (s.fx - s.fw);
  float p = (s.x - s.v) * q - (s.x - s.w) * r;
  q = 2.0f * (q - r);
  if (q > 0.0f) {
    p = -p;
  }
  q = std::fabs(q);
  const float stepBeforeLast = s.e;
  s.e = s.d;
  const bool usable = std::fabs(p) < std::fabs(0.5f * q * stepBeforeLast) && p > q * (s.a - s.x) &&
                      p < q * (s.b - s.x);
  if (!usable) {
    return false;
  }
  s.d = p / q;
  const float u = s.x + s.d;
  if (u - s.a < tol2 || s.b - u < tol2) {
    s.d = std::copysign(tol1, xm - s.x);
  }
  return true;
}

void TakeGoldenStep(Search& s, float xm) {
  s.e = s.x >= xm ? s.a - s.x : s.b - s.x;
  s.d = kGoldenFraction * s.e;
}

// Narrows the interval with the new point u and keeps the three best points in order.
void TakeInPoint(Search& s, float u, float fu) {
  if (fu <= s.fx) {
    (u >= s.x ? s.a : s.b) = s.x;
    s.v = std::exchange(s.w, std::exchange(s.x, u));
    s.fv = std::exchange(s.fw, std::exchange(s.fx, fu));
    return;
  }
  (u < s.x ? s.a : s.b) = u;
  if (fu <= s.fw || s.w == s.x) {
    s.v = std::exchange(s.w, u);
    s.fv = std::exchange(s.fw, fu);
  } else if (fu <= s.fv || s.v == s.x || s.v == s.w) {
    s.v = u;
    s.fv = fu;
  }
}

// The lowest of the three bracket points, for a walk that ended without a bracket.
std::pair<float, float> LowestOf(const Bracket& t) {
  std::pair<float, float> lowest{t.a, t.fa};
  if (t.fb < lowest.second) {
    lowest = {t.b, t.fb};
  }
  if (t.fc < lowest.second) {
    lowest = {t.c, t.fc};
  }
  return lowest;
}

// The objective along p + step * xi.
struct Line {
  CMinimiserRun& run;
  const float* p;
  const float* xi;
  float* probe;

  float ValueAt(float step) const {
    for (int j = 1; j <= run.Dimension(); ++j) {
      probe[j] = p[j] + step * xi[j];
    }
    return run.Evaluate(probe);
  }
};

template <typename Function>
bool BracketMinimumOf(float& a, float& b, float& c, float& fa, float& fb, float& fc,
                      const Function& f) {
  Bracket t{a, b, NotANumber(), ValueAt(f, a), NotANumber(), NotANumber()};
  bool bracketed = false;
  if (std::isfinite(t.fa)) {
    t.fb = ValueAt(f, t.b);
  }
  if (std::isfinite(t.fb)) {
    if (t.fb > t.fa) {
      std::swap(t.a, t.b);
      std::swap(t.fa, t.fb);
    }
    t.c = GrowBeyond(t.a, t.b);
    t.fc = ValueAt(f, t.c);
    bracketed = WalkDownhill(t, f);
  }
  a = t.a;
  b = t.b;
  c = t.c;
  fa = t.fa;
  fb = t.fb;
  fc = t.fc;
  return bracketed;
}

template <typename Function>
float BrentOf(float ax, float bx, float cx, const Function& f, float tol, float& xmin, int& error) {
  error = numerical_error::kNone;
  const float fbx = ValueAt(f, bx);
  Search s{std::min(ax, cx), std::max(ax, cx), bx, bx, bx, fbx, fbx, fbx};
  xmin = bx;
  if (!std::isfinite(fbx)) {
    return fbx;
  }
  for (int iteration = 0; iteration < kBrentIterationLimit; ++iteration) {
    const float xm = 0.5f * (s.a + s.b);
    const float tol1 = tol * std::fabs(s.x) + kAbsoluteFloor;
    const float tol2 = 2.0f * tol1;
    if (std::fabs(s.x - xm) <= tol2 - 0.5f * (s.b - s.a)) {
      xmin = s.x;
      return s.fx;
    }
    if (!(std::fabs(s.e) > tol1 && TryParabolicStep(s, xm, tol1, tol2))) {
      TakeGoldenStep(s, xm);
    }
    const float u = std::fabs(s.d) >= tol1 ? s.x + s.d : s.x + std::copysign(tol1, s.d);
    const float fu = ValueAt(f, u);
    if (!std::isfinite(fu)) {
      xmin = s.x;
      return s.fx;
    }
    TakeInPoint(s, u, fu);
  }
  error = numerical_error::kBrentIterations;
  xmin = s.x;
  return s.fx;
}

}  // namespace

bool bracketMinimum(float& a, float& b, float& c, float& fa, float& fb, float& fc,
                    const LineFunction& f) {
  return BracketMinimumOf(a, b, c, fa, fb, fc, f);
}

float brent(float ax, float bx, float cx, const LineFunction& f, float tol, float& xmin,
            int& error) {
  return BrentOf(ax, bx, cx, f, tol, xmin, error);
}

void lineMinimize(CMinimiserRun& run, float* p, float* xi, float* probe, float& fret) {
  const int n = run.Dimension();
  const Line line{run, p, xi, probe};
  const auto alongDirection = [&line](float step) { return line.ValueAt(step); };
  float a = 0.0f;
  float b = 1.0f;
  float c = 2.0f;
  float fa, fb, fc;
  std::pair<float, float> lowest;
  if (BracketMinimumOf(a, b, c, fa, fb, fc, alongDirection)) {
    int error = numerical_error::kNone;
    lowest.second = BrentOf(a, b, c, alongDirection, kLineMinimizeTolerance, lowest.first, error);
    if (error != numerical_error::kNone) {
      run.Note(error);
    }
  } else {
    lowest = LowestOf(Bracket{a, b, c, fa, fb, fc});
  }
  if (run.HasEnded()) {
    return;
  }
  for (int j = 1; j <= n; ++j) {
    xi[j] *= lowest.first;
    p[j] += xi[j];
  }
  fret = lowest.second;
}
