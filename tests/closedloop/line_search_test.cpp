#include "closedloop/line_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "closedloop/numerical_error.h"

namespace {

// A one-variable function that counts its calls.
struct CountedFunction {
  std::function<float(float)> function;
  int calls = 0;

  LineFunction Counting() {
    return [this](float x) {
      ++calls;
      return function(x);
    };
  }
};

struct BracketCase {
  const char* name;
  float a, b;
  float centre;
};

class BracketMinimumTest : public ::testing::TestWithParam<BracketCase> {};

TEST_P(BracketMinimumTest, EnclosesTheLowestPointOfAParabola) {
  const float centre = GetParam().centre;
  const LineFunction parabola = [centre](float x) {
    return 2.0f * (x - centre) * (x - centre) + 1;
  };
  float a = GetParam().a;
  float b = GetParam().b;
  float c = 0, fa = 0, fb = 0, fc = 0;

  ASSERT_TRUE(bracketMinimum(a, b, c, fa, fb, fc, parabola));

  EXPECT_GT((b - a) * (c - b), 0.0f) << a << " " << b << " " << c;
  EXPECT_LE(fb, fa);
  EXPECT_LE(fb, fc);
  EXPECT_LE(std::min(a, c), centre);
  EXPECT_GE(std::max(a, c), centre);
  EXPECT_EQ(fa, parabola(a));
  EXPECT_EQ(fb, parabola(b));
  EXPECT_EQ(fc, parabola(c));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, BracketMinimumTest,
    ::testing::Values(BracketCase{"Downhill", 0, 1, 3.7f}, BracketCase{"Uphill", 0, 1, -5.0f},
                      BracketCase{"FarAway", 0, 1, 2.0e4f}, BracketCase{"Inside", 0, 1, 0.4f},
                      BracketCase{"OnTheStart", 0, 1, 0.0f}),
    [](const ::testing::TestParamInfo<BracketCase>& info) { return std::string(info.param.name); });

TEST(BracketMinimum, AValueThatIsNotFiniteEndsTheWalk) {
  CountedFunction f{[](float x) { return x > 10 ? std::numeric_limits<float>::quiet_NaN() : -x; }};
  float a = 0, b = 1, c = 0, fa = 0, fb = 0, fc = 0;

  EXPECT_FALSE(bracketMinimum(a, b, c, fa, fb, fc, f.Counting()));
  EXPECT_LT(f.calls, 10);
  EXPECT_LE(b, 10.0f);
}

TEST(BracketMinimum, ADescentWithoutEndStopsWhenTheWalkRunsOutOfNumbers) {
  CountedFunction f{[](float x) { return -x; }};
  float a = 0, b = 1, c = 0, fa = 0, fb = 0, fc = 0;

  EXPECT_FALSE(bracketMinimum(a, b, c, fa, fb, fc, f.Counting()));

  EXPECT_TRUE(std::isfinite(b));
  EXPECT_TRUE(std::isfinite(fb));
  EXPECT_LT(f.calls, kBracketStepLimit);
}

TEST(Brent, FindsTheLowestPointOfAParabolaToTheTolerance) {
  int error = -1;
  CountedFunction f{[](float x) { return (x - 2.5f) * (x - 2.5f) + 4.0f; }};
  float xmin = 0;

  const float value = brent(0.0f, 1.0f, 6.0f, f.Counting(), 1.0e-4f, xmin, error);

  EXPECT_NEAR(xmin, 2.5f, 1.0e-3);
  EXPECT_FLOAT_EQ(value, 4.0f);
  EXPECT_LT(f.calls, 10);
  EXPECT_EQ(error, numerical_error::kNone);
}

TEST(Brent, AFlatFunctionEndsWithoutReportInsideTheBracket) {
  int error = -1;
  CountedFunction f{[](float) { return 7.25f; }};
  float xmin = 0;

  const float value = brent(0.0f, 1.0f, 2.0f, f.Counting(), kLineMinimizeTolerance, xmin, error);

  EXPECT_EQ(value, 7.25f);
  EXPECT_GE(xmin, 0.0f);
  EXPECT_LE(xmin, 2.0f);
  EXPECT_LT(f.calls, kBrentIterationLimit / 4);
  EXPECT_EQ(error, numerical_error::kNone);
}

TEST(Brent, ABracketNarrowerThanTheAbsoluteFloorEndsAtTheFirstIteration) {
  CountedFunction f{[](float x) { return x * x; }};
  float xmin = 0;
  int error = -1;

  const float value = brent(0.0f, 2.0e-11f, 4.0e-11f, f.Counting(), 2.0e-4f, xmin, error);

  EXPECT_EQ(f.calls, 1);
  EXPECT_EQ(xmin, 2.0e-11f);
  EXPECT_EQ(value, 2.0e-11f * 2.0e-11f);
}

TEST(Brent, AValueThatIsNotFiniteEndsWithTheBestFinitePoint) {
  int nonFinite = 0;
  CountedFunction f{[&nonFinite](float x) {
    if (x < 1.0f) {
      ++nonFinite;
      return std::numeric_limits<float>::quiet_NaN();
    }
    return (x - 1.2f) * (x - 1.2f);
  }};
  float xmin = 0;
  int error = -1;

  const float value = brent(0.0f, 1.5f, 3.0f, f.Counting(), 2.0e-4f, xmin, error);

  EXPECT_EQ(nonFinite, 1);
  EXPECT_EQ(f.calls, 2);
  EXPECT_EQ(xmin, 1.5f);
  EXPECT_EQ(value, (1.5f - 1.2f) * (1.5f - 1.2f));
  EXPECT_EQ(error, numerical_error::kNone);
}

// Without a fractional tolerance the interval cannot shrink below the float spacing near 1.3,
// far above the absolute floor: the search runs into its limit and names it.
TEST(Brent, AToleranceBelowTheFloatSpacingEndsAtTheIterationLimitWithItsCode) {
  CountedFunction f{[](float x) { return (x - 1.3f) * (x - 1.3f) + 2.0f; }};
  float xmin = 0;
  int error = -1;

  const float value = brent(0.0f, 1.1f, 3.0f, f.Counting(), 0.0f, xmin, error);

  EXPECT_EQ(error, numerical_error::kBrentIterations);
  EXPECT_EQ(NumericalErrorMessage(error),
            "Numerical Recipes run-time error...Too many iterations in BRENT...program should "
            "exit...");
  EXPECT_EQ(f.calls, kBrentIterationLimit + 1);
  EXPECT_NEAR(xmin, 1.3f, 1.0e-6);
  EXPECT_FLOAT_EQ(value, 2.0f);
}

}  // namespace
