#include "closedloop/powell.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "closedloop/optimiser_lock.h"
#include "closedloop/recorded_objective.h"
#include "closedloop/reported_errors.h"

namespace {

using minimiser_test::RecordedObjective;

class PowellTest : public ::testing::Test {
 protected:
  PowellTest() {
    objective.function = minimiser_test::Bowl;
    xi[1][1] = 1.0f;
    xi[2][2] = 1.0f;
  }

  int Run(float x, float y, float ftol) {
    p[1] = x;
    p[2] = y;
    return powell(call, p, xi, 2, ftol, iterations, fret, RecordedObjective::Call, &objective);
  }

  CNumericalErrorLog errors;
  COptimiserLock lock;
  MinimiserCall call{lock, &errors, {}};
  CFloatVector p{1, 2};
  CFloatMatrix xi{1, 2, 1, 2};
  RecordedObjective objective;
  std::int16_t iterations = -1;
  float fret = 0.0f;
};

struct StartPoint {
  float x;
  float y;
};

class PowellBowlTest : public PowellTest, public ::testing::WithParamInterface<StartPoint> {};

TEST_P(PowellBowlTest, ReachesTheLowestValueOfABowl) {
  constexpr float kFtol = 1.0e-5f;
  EXPECT_EQ(Run(GetParam().x, GetParam().y, kFtol), minimiser_result::kMinimumFound);

  EXPECT_NEAR(fret, minimiser_test::kBowlMinimum, kFtol * minimiser_test::kBowlMinimum);
  EXPECT_NEAR(p[1], minimiser_test::kBowlX, 0.01);
  EXPECT_NEAR(p[2], minimiser_test::kBowlY, 0.01);
  EXPECT_FLOAT_EQ(fret, minimiser_test::Bowl(p.Data()));
  EXPECT_GE(iterations, 1);
  EXPECT_LT(iterations, 20);
  EXPECT_TRUE(errors.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(FromAnyStart, PowellBowlTest,
                         ::testing::Values(StartPoint{0.0f, 0.0f}, StartPoint{3.0f, -1.0f},
                                           StartPoint{-40.0f, 25.0f}, StartPoint{1.0e3f, 7.5f}));

TEST_F(PowellTest, ADescentWithoutEndStopsAtTheIterationLimitWithOneReport) {
  // Along the valley y = x * x the value falls for ever.
  objective.function = [](const float* q) {
    const float across = q[2] - q[1] * q[1];
    return across * across - q[1];
  };

  EXPECT_EQ(Run(0.0f, 0.0f, 1.0e-5f), minimiser_result::kIterationLimit);

  EXPECT_EQ(iterations, kPowellIterationLimit);
  EXPECT_EQ(minimiser_test::ReportedCodes(errors),
            std::vector<int>{numerical_error::kPowellIterations});
  EXPECT_EQ(minimiser_test::ReportedTexts(errors),
            std::vector<std::string>{"Numerical Recipes run-time error...Too many iterations in "
                                     "routine POWELL...program should exit..."});
  EXPECT_FLOAT_EQ(fret, objective.lowestValue);
  EXPECT_LT(fret, -10.0f);
}

struct Breakdown {
  const char* name;
  float value;
};

class PowellBreakdownTest : public PowellTest, public ::testing::WithParamInterface<Breakdown> {};

TEST_P(PowellBreakdownTest, ANonFiniteValueEndsWithTheBestFinitePoint) {
  // The bowl, undefined beyond x = 2 (short of its lowest point at x = 3).
  const float outside = GetParam().value;
  objective.function = [outside](const float* q) {
    return q[1] > 2.0f ? outside : minimiser_test::Bowl(q);
  };

  EXPECT_EQ(Run(0.0f, 0.0f, 1.0e-5f), minimiser_result::kNonFiniteValue);

  EXPECT_EQ(minimiser_test::Bowl(p.Data()), objective.lowestValue);
  EXPECT_EQ(fret, objective.lowestValue);
  EXPECT_LE(p[1], 2.0f);
  EXPECT_LT(fret, minimiser_test::Bowl(std::array<float, 3>{0, 0, 0}.data()));
  EXPECT_TRUE(errors.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, PowellBreakdownTest,
    ::testing::Values(Breakdown{"NotANumber", std::numeric_limits<float>::quiet_NaN()},
                      Breakdown{"PlusInfinity", std::numeric_limits<float>::infinity()},
                      Breakdown{"MinusInfinity", -std::numeric_limits<float>::infinity()}),
    [](const ::testing::TestParamInfo<Breakdown>& info) { return std::string(info.param.name); });

TEST_F(PowellTest, AStartPointWithoutAFiniteValueIsLeftAlone) {
  objective.function = [](const float*) { return std::numeric_limits<float>::quiet_NaN(); };

  EXPECT_EQ(Run(1.5f, 2.5f, 1.0e-5f), minimiser_result::kNonFiniteValue);

  EXPECT_EQ(objective.calls, 1);
  EXPECT_EQ(p[1], 1.5f);
  EXPECT_EQ(p[2], 2.5f);
  EXPECT_TRUE(std::isnan(fret));
}

TEST_F(PowellTest, AStopRequestEndsBeforeTheNextEvaluationWithTheBestPointSoFar) {
  constexpr int kCallsBeforeStop = 12;
  std::atomic<bool> stop{false};
  objective.afterCall = [&stop](int calls) { stop = calls == kCallsBeforeStop; };
  call.stopRequested = [&stop] { return stop.load(); };

  EXPECT_EQ(Run(-40.0f, 25.0f, 1.0e-5f), minimiser_result::kAborted);

  EXPECT_EQ(objective.calls, kCallsBeforeStop);
  EXPECT_EQ(minimiser_test::Bowl(p.Data()), objective.lowestValue);
  EXPECT_EQ(fret, objective.lowestValue);
}

TEST_F(PowellTest, AStopRequestWhileAnotherMinimisationHoldsTheLockTouchesNothing) {
  ASSERT_TRUE(lock.Acquire({}));
  call.stopRequested = [] { return true; };

  EXPECT_EQ(Run(1.5f, 2.5f, 1.0e-5f), minimiser_result::kAborted);
  lock.Release();

  EXPECT_EQ(objective.calls, 0);
  EXPECT_EQ(p[1], 1.5f);
  EXPECT_EQ(p[2], 2.5f);
  EXPECT_EQ(xi[1][1], 1.0f);
}

TEST_F(PowellTest, ADimensionBeyondTheVectorsIsRefused) {
  EXPECT_EQ(powell(call, p, xi, 3, 1.0e-5f, iterations, fret, RecordedObjective::Call, &objective),
            minimiser_result::kBadDimension);
  EXPECT_EQ(powell(call, p, xi, 0, 1.0e-5f, iterations, fret, RecordedObjective::Call, &objective),
            minimiser_result::kBadDimension);
  EXPECT_EQ(objective.calls, 0);
}

}  // namespace
