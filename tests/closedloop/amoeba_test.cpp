#include "closedloop/amoeba.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "closedloop/optimiser_lock.h"
#include "closedloop/recorded_objective.h"
#include "closedloop/reported_errors.h"

namespace {

using minimiser_test::RecordedObjective;

// Rosenbrock's curved valley, lifted so that its lowest value is 1 (at (1, 1)): the fractional
// tolerance then means something at the minimum.
float LiftedRosenbrock(const float* p) {
  const float across = p[2] - p[1] * p[1];
  const float along = 1.0f - p[1];
  return 100.0f * across * across + along * along + 1.0f;
}

class AmoebaTest : public ::testing::Test {
 protected:
  AmoebaTest() { objective.function = minimiser_test::Bowl; }

  // A simplex of the start point and its neighbours one unit along each axis, with its values.
  int Run(float x, float y, float ftol) {
    for (int i = 1; i <= 3; ++i) {
      simplex[i][1] = x + (i == 2 ? 1.0f : 0.0f);
      simplex[i][2] = y + (i == 3 ? 1.0f : 0.0f);
      values[i] = objective.function(simplex[i]);
    }
    return amoeba(call, simplex, values, 2, ftol, RecordedObjective::Call, &objective, nfunk);
  }

  float Spread() const {
    const float high = std::max({values[1], values[2], values[3]});
    const float low = std::min({values[1], values[2], values[3]});
    return 2.0f * std::fabs(high - low) / (std::fabs(high) + std::fabs(low));
  }

  CNumericalErrorLog errors;
  COptimiserLock lock;
  MinimiserCall call{lock, &errors, {}};
  CFloatMatrix simplex{1, 3, 1, 2};
  CFloatVector values{1, 3};
  RecordedObjective objective;
  std::int16_t nfunk = -1;
};

struct AmoebaCase {
  const char* name;
  float (*function)(const float*);
  float startX, startY;
  float minimum, atX, atY;
  float pointTolerance;
};

class AmoebaValleyTest : public AmoebaTest, public ::testing::WithParamInterface<AmoebaCase> {};

TEST_P(AmoebaValleyTest, EndsWithAllVerticesAgreeingAtTheMinimum) {
  constexpr float kFtol = 1.0e-6f;
  const AmoebaCase& c = GetParam();
  objective.function = c.function;

  EXPECT_EQ(Run(c.startX, c.startY, kFtol), minimiser_result::kMinimumFound);

  EXPECT_LT(Spread(), kFtol);
  EXPECT_NEAR(values[1], c.minimum, 2 * kFtol * c.minimum);
  EXPECT_NEAR(simplex[1][1], c.atX, c.pointTolerance);
  EXPECT_NEAR(simplex[1][2], c.atY, c.pointTolerance);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(values[i], c.function(simplex[i])) << "vertex " << i;
    EXPECT_LE(values[1], values[i]) << "vertex " << i;
  }
  EXPECT_EQ(nfunk, objective.calls);
  EXPECT_TRUE(errors.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Functions, AmoebaValleyTest,
    ::testing::Values(AmoebaCase{"BowlFromOrigin", minimiser_test::Bowl, 0, 0, 5, 3, -1, 0.01f},
                      AmoebaCase{"BowlFromAfar", minimiser_test::Bowl, -70, 40, 5, 3, -1, 0.01f},
                      AmoebaCase{"Rosenbrock", LiftedRosenbrock, -1.2f, 1, 1, 1, 1, 0.01f}),
    [](const ::testing::TestParamInfo<AmoebaCase>& info) { return std::string(info.param.name); });

TEST_F(AmoebaTest, AZeroMinimumEndsOnceTheValuesAreEqual) {
  objective.function = [](const float* p) { return p[1] * p[1] + p[2] * p[2]; };

  EXPECT_EQ(Run(2.0f, -3.0f, 1.0e-6f), minimiser_result::kMinimumFound);

  EXPECT_LT(nfunk, kAmoebaEvaluationBudget);
  EXPECT_NEAR(simplex[1][1], 0.0f, 1.0e-3);
  EXPECT_NEAR(simplex[1][2], 0.0f, 1.0e-3);
}

TEST_F(AmoebaTest, OfTwoEqualLowestVerticesTheFirstEndsInRowOne) {
  const float rows[4][3] = {{}, {0, 0, 9}, {1, 0, 4}, {0, 1, 4}};
  for (int i = 1; i <= 3; ++i) {
    simplex[i][1] = rows[i][0];
    simplex[i][2] = rows[i][1];
    values[i] = rows[i][2];
  }

  // A tolerance that the start simplex already meets.
  EXPECT_EQ(amoeba(call, simplex, values, 2, 10.0f, RecordedObjective::Call, &objective, nfunk),
            minimiser_result::kMinimumFound);

  EXPECT_EQ(nfunk, 0);
  EXPECT_EQ(simplex[1][1], 1.0f);
  EXPECT_EQ(simplex[1][2], 0.0f);
  EXPECT_EQ(values[1], 4.0f);
  EXPECT_EQ(simplex[2][1], 0.0f);
  EXPECT_EQ(values[2], 9.0f);
  EXPECT_EQ(simplex[3][2], 1.0f);
}

TEST_F(AmoebaTest, AnUnreachableToleranceEndsAtTheBudgetWithOneReport) {
  EXPECT_EQ(Run(0.0f, 0.0f, 0.0f), minimiser_result::kIterationLimit);

  EXPECT_EQ(minimiser_test::ReportedCodes(errors),
            std::vector<int>{numerical_error::kAmoebaIterations});
  EXPECT_EQ(minimiser_test::ReportedTexts(errors),
            std::vector<std::string>{"Numerical Recipes run-time error...Too many iterations in "
                                     "AMOEBA...program should exit..."});
  EXPECT_GE(nfunk, kAmoebaEvaluationBudget);
  EXPECT_LE(nfunk, kAmoebaEvaluationBudget + 2);
  EXPECT_EQ(values[1], objective.lowestValue);
  EXPECT_NEAR(values[1], minimiser_test::kBowlMinimum, 1.0e-5);
}

TEST_F(AmoebaTest, ANonFiniteValueEndsWithTheBestFiniteVertexFirst) {
  for (const float outside :
       {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    objective = RecordedObjective{};
    objective.function = [outside](const float* p) {
      return p[1] > 2.0f ? outside : minimiser_test::Bowl(p);
    };

    EXPECT_EQ(Run(-6.0f, 2.0f, 1.0e-6f), minimiser_result::kNonFiniteValue) << outside;

    EXPECT_EQ(values[1], objective.lowestValue) << outside;
    EXPECT_EQ(values[1], minimiser_test::Bowl(simplex[1])) << outside;
    for (int i = 1; i <= 3; ++i) {
      EXPECT_TRUE(std::isfinite(values[i])) << outside << " vertex " << i;
      EXPECT_LE(simplex[i][1], 2.0f) << outside << " vertex " << i;
    }
  }
}

TEST_F(AmoebaTest, AStartSimplexWithANonFiniteValueIsNotWorkedOn) {
  objective.function = [](const float* p) {
    return p[2] > 0.5f ? std::numeric_limits<float>::quiet_NaN() : minimiser_test::Bowl(p);
  };

  EXPECT_EQ(Run(0.0f, 0.0f, 1.0e-6f), minimiser_result::kNonFiniteValue);

  EXPECT_EQ(nfunk, 0);
  EXPECT_EQ(values[1], minimiser_test::Bowl(simplex[1]));
  EXPECT_LT(values[1], values[2]);
}

TEST_F(AmoebaTest, AStopRequestEndsBeforeTheNextEvaluationWithTheBestVertexFirst) {
  constexpr int kCallsBeforeStop = 9;
  std::atomic<bool> stop{false};
  objective.afterCall = [&stop](int calls) { stop = calls == kCallsBeforeStop; };
  call.stopRequested = [&stop] { return stop.load(); };

  EXPECT_EQ(Run(-70.0f, 40.0f, 1.0e-6f), minimiser_result::kAborted);

  EXPECT_EQ(objective.calls, kCallsBeforeStop);
  EXPECT_EQ(nfunk, kCallsBeforeStop);
  EXPECT_EQ(values[1], objective.lowestValue);
  EXPECT_EQ(values[1], minimiser_test::Bowl(simplex[1]));
}

}  // namespace
