#include "closedloop/numerical_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "closedloop/float_matrix.h"
#include "closedloop/float_vector.h"
#include "closedloop/reported_errors.h"

namespace {

TEST(NumericalError, EachCodeShowsItsTextInsideTheFixedMessage) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {numerical_error::kVectorAllocation, "allocation failure in vector()"},
      {numerical_error::kMatrixRowPointers, "allocation failure 1 in matrix()"},
      {numerical_error::kMatrixRows, "allocation failure 2 in matrix()"},
      {numerical_error::kPowellIterations, "Too many iterations in routine POWELL"},
      {numerical_error::kBrentIterations, "Too many iterations in BRENT"},
      {numerical_error::kAmoebaIterations, "Too many iterations in AMOEBA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumericalErrorMessage(c.code), std::string("Numerical Recipes run-time error...") +
                                                 c.text + "...program should exit...")
        << c.code;
  }
  EXPECT_EQ(NumericalErrorMessage(numerical_error::kBrentIterations),
            "Numerical Recipes run-time error...Too many iterations in BRENT...program should "
            "exit...");
  EXPECT_EQ(NumericalErrorText(numerical_error::kNone), "");
}

TEST(NumericalError, ALongTextIsCutToTheMessageBuffer) {
  const std::string expected = "Numerical Recipes run-time error..." + std::string(300, 'x');
  EXPECT_EQ(FormatNumericalErrorMessage(std::string(300, 'x')),
            expected.substr(0, kNumericalErrorBufferSize - 1));
}

TEST(NumericalError, UnusableBoundsAreReportedAsAllocationFailures) {
  const CFloatVector reversed(3, 1);
  const CFloatMatrix negative(-1, 2, 1, 2);

  EXPECT_FALSE(reversed.IsAllocated());
  EXPECT_FALSE(negative.IsAllocated());
  EXPECT_EQ(reversed.AllocationError(), numerical_error::kVectorAllocation);
  EXPECT_EQ(negative.AllocationError(), numerical_error::kMatrixRowPointers);
  EXPECT_EQ((std::vector<std::string>{NumericalErrorMessage(reversed.AllocationError()),
                                      NumericalErrorMessage(negative.AllocationError())}),
            (std::vector<std::string>{
                "Numerical Recipes run-time error...allocation failure in vector()...program "
                "should exit...",
                "Numerical Recipes run-time error...allocation failure 1 in matrix()...program "
                "should exit..."}));
  EXPECT_EQ(CFloatVector(1, 2).AllocationError(), numerical_error::kNone);
  EXPECT_EQ(CFloatMatrix(1, 2, 1, 2).AllocationError(), numerical_error::kNone);
}

TEST(NumericalErrorLog, KeepsEveryReportInOrderAndRunsOfEqualCodesAsOne) {
  CNumericalErrorLog log;
  EXPECT_TRUE(log.IsEmpty());
  for (int i = 0; i < 500; ++i) {
    log.Add(numerical_error::kBrentIterations);
  }
  log.Add(numerical_error::kPowellIterations);

  EXPECT_FALSE(log.IsEmpty());
  EXPECT_EQ(log.RunCount(), 2u);
  const std::vector<int> codes = minimiser_test::ReportedCodes(log);
  ASSERT_EQ(codes.size(), 501u);
  EXPECT_EQ(codes.front(), numerical_error::kBrentIterations);
  EXPECT_EQ(codes[499], numerical_error::kBrentIterations);
  EXPECT_EQ(codes.back(), numerical_error::kPowellIterations);

  log.Clear();
  EXPECT_TRUE(log.IsEmpty());
}

TEST(NumericalErrorLog, IsBoundedToItsRunsAndStillCountsTheLastOne) {
  constexpr int kOdd = numerical_error::kVectorAllocation;
  constexpr int kEven = numerical_error::kBrentIterations;
  CNumericalErrorLog log;
  for (std::size_t i = 0; i < CNumericalErrorLog::kCapacity; ++i) {
    log.Add(i % 2 == 0 ? kEven : kOdd);
  }
  const std::size_t last = CNumericalErrorLog::kCapacity - 1;
  ASSERT_EQ(log.RunAt(last).code, kOdd);

  log.Add(kEven);
  log.Add(kOdd);

  EXPECT_EQ(log.RunCount(), CNumericalErrorLog::kCapacity);
  EXPECT_EQ(log.RunAt(last).count, 2);
  EXPECT_EQ(minimiser_test::ReportedCodes(log).size(), CNumericalErrorLog::kCapacity + 1);
}

TEST(FloatArrays, AreIndexedFromTheirLowerBoundAsPlainPointers) {
  CFloatVector v(1, 3);
  CFloatMatrix m(1, 2, 1, 3);
  ASSERT_TRUE(v.IsAllocated());
  ASSERT_TRUE(m.IsAllocated());

  v[1] = 1.5f;
  v[3] = 3.5f;
  m[2][3] = 6.0f;
  m[1][1] = 1.0f;

  EXPECT_EQ(v.Data()[1], 1.5f);
  EXPECT_EQ(v.Data()[2], 0.0f);
  EXPECT_EQ(v.Data()[3], 3.5f);
  EXPECT_EQ(m[2][3], 6.0f);
  EXPECT_EQ(m[1][3], 0.0f);
  EXPECT_TRUE(v.Covers(1, 3));
  EXPECT_FALSE(v.Covers(1, 4));
  EXPECT_TRUE(m.Covers(1, 2, 1, 3));
  EXPECT_FALSE(m.Covers(1, 3, 1, 3));
}

}  // namespace
