#include "closedloop/quick_exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The error claimed is 2^-46; the construction gives about 2^-49. A test at 2^-48 catches a
// coefficient, table entry or reduction step that has gone wrong long before it would matter.
constexpr double kTestedError = 0x1p-48;

double RelativeError(double x) {
  const double exact = std::exp(x);
  return std::fabs(QuickExp(x) - exact) / exact;
}

TEST(QuickExpTest, StaysWithinItsErrorAcrossTheWholeRange) {
  double worst = 0.0;
  double worstAt = 0.0;
  constexpr int kSteps = 400000;
  for (int i = 0; i <= kSteps; ++i) {
    const double x = -kQuickExpLimit + 2.0 * kQuickExpLimit * i / kSteps;
    if (const double error = RelativeError(x); error > worst) {
      worst = error;
      worstAt = x;
    }
  }
  EXPECT_LT(worst, kTestedError) << "at x = " << worstAt;
}

// Where the reduction changes its table entry or its power of two, and at the ends.
TEST(QuickExpTest, HoldsAtTheSeamsOfItsReduction) {
  const double step = std::log(2.0) / 64.0;
  std::vector<double> points = {0.0, 1e-300, -1e-300, 1e-9, kQuickExpLimit, -kQuickExpLimit};
  for (int k = -3; k <= 130; ++k) {
    const double seam = (k + 0.5) * step;
    for (const double x : {seam, std::nextafter(seam, 0.0), std::nextafter(seam, 1.0), -seam}) {
      points.push_back(x);
    }
  }
  for (const double x : points) {
    EXPECT_LT(RelativeError(x), kTestedError) << "at x = " << x;
  }
  EXPECT_EQ(QuickExp(0.0), 1.0);
  EXPECT_EQ(QuickExp(std::log(2.0) * 10.0), 1024.0);
}

}  // namespace
