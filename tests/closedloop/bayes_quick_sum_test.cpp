#include "closedloop/bayes_quick_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The sum worked out in long double, far closer to the true value than either form.
long double TrueSum(const std::vector<double>& w, const std::vector<double>& m,
                    const std::vector<double>& logCe, float c0, float gamma, float emax, float e0) {
  long double sum = 0.0L;
  const double logC0 = std::log(static_cast<double>(c0));
  for (std::size_t k = 0; k < w.size(); ++k) {
    const long double x = HillShapeExponent(gamma, logC0, logCe[k]);
    const long double effect = e0 - emax / (1.0L + std::exp(x));
    const long double r = m[k] - effect;
    sum += w[k] * r * r;
  }
  return sum;
}

// The quick sum lies within half its bound of the true sum (the other half is the exact
// form's), over fits good and bad, and the bound stays far below a single-precision step.
TEST(BayesQuickSumTest, LiesWellWithinItsBoundOfTheTrueSum) {
  std::vector<double> w, m, logCe;
  std::vector<char> positive;
  std::vector<std::size_t> group;
  for (int k = 0; k < 50; ++k) {
    w.push_back(std::exp(-k / 13.0));
    logCe.push_back(std::log(0.2 + 0.15 * k));
    m.push_back(95.0 - 70.0 / (1.0 + std::pow(3.0 / (0.2 + 0.15 * k), 2.0)) + (k % 5) - 2.0);
    positive.push_back(1);
    group.push_back(static_cast<std::size_t>(k));
  }
  const BayesWeightedSamples samples{w, m, positive, group, logCe};
  struct Point {
    float c0, gamma, emax, e0;
  };
  const std::vector<Point> points = {{3.0f, 2.0f, 70.0f, 95.0f},
                                     {0.5f, 0.2f, 30.0f, 99.0f},
                                     {9.0f, 6.0f, 90.0f, 91.0f},
                                     {3.1f, 2.1f, 69.0f, 95.5f},
                                     {2.0f, 12.0f, 60.0f, 97.0f}};
  CBayesQuickSum quick;
  quick.TakeSamples(samples);
  for (const Point& p : points) {
    CBayesQuickSum::Estimate estimate;
    ASSERT_TRUE(quick.Sum(p.c0, p.gamma, p.emax, p.e0, estimate));
    const long double truth = TrueSum(w, m, logCe, p.c0, p.gamma, p.emax, p.e0);
    EXPECT_LE(std::fabs(static_cast<long double>(estimate.sum) - truth), 0.5L * estimate.bound)
        << "c0 " << p.c0 << " gamma " << p.gamma;
    EXPECT_LT(estimate.bound, 1e-9 * estimate.sum) << "c0 " << p.c0 << " gamma " << p.gamma;
  }
}

// A sample without a positive Ce counts at E0 itself; an exponent beyond the quick range, or a
// value that is not finite, leaves the sum to the exact form.
TEST(BayesQuickSumTest, KnowsWhereItCannotAnswer) {
  const std::vector<double> w = {1.0, 0.5};
  const std::vector<double> m = {80.0, 60.0};
  const std::vector<char> positive = {0, 1};
  const std::vector<std::size_t> group = {0, 0};
  const std::vector<double> logCe = {std::log(2.0)};
  const BayesWeightedSamples samples{w, m, positive, group, logCe};
  CBayesQuickSum quick;
  quick.TakeSamples(samples);
  CBayesQuickSum::Estimate atHalf;
  ASSERT_TRUE(quick.Sum(2.0f, 1.0f, 40.0f, 90.0f, atHalf));
  EXPECT_NEAR(atHalf.sum, 1.0 * 10.0 * 10.0 + 0.5 * 10.0 * 10.0, 1e-9);
  CBayesQuickSum::Estimate refused;
  EXPECT_FALSE(quick.Sum(1e30f, 24.0f, 40.0f, 90.0f, refused));
  EXPECT_FALSE(quick.Sum(2.0f, 1.0f, NAN, 90.0f, refused));
  EXPECT_FALSE(quick.Sum(2.0f, NAN, 40.0f, 90.0f, refused));
  EXPECT_TRUE(quick.Sum(2.0f, 1.0f, 40.0f, 90.0f, refused));
}

}  // namespace
