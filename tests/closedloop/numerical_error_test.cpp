#include "closedloop/numerical_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "closedloop/float_matrix.h"
#include "closedloop/float_vector.h"
#include "platform/recording_user_interface.h"

namespace {

TEST(NumericalError, ShowsTheTextInsideTheFixedMessageWithAnOkButton) {
  platform::RecordingUserInterface ui;

  numericalError(&ui, "Too many iterations in BRENT");

  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text,
            "Numerical Recipes run-time error...Too many iterations in BRENT...program should "
            "exit...");
  EXPECT_EQ(ui.Messages()[0].buttons, platform::MessageButtons::kOk);
}

TEST(NumericalError, ALongTextIsCutToTheMessageBuffer) {
  platform::RecordingUserInterface ui;

  numericalError(&ui, std::string(300, 'x'));

  const std::string expected = "Numerical Recipes run-time error..." + std::string(300, 'x');
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{expected.substr(0, kNumericalErrorBufferSize - 1)});
}

TEST(NumericalError, UnusableBoundsAreReportedAsAllocationFailures) {
  platform::RecordingUserInterface ui;

  const CFloatVector reversed(3, 1, &ui);
  const CFloatMatrix negative(-1, 2, 1, 2, &ui);

  EXPECT_FALSE(reversed.IsAllocated());
  EXPECT_FALSE(negative.IsAllocated());
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{
                "Numerical Recipes run-time error...allocation failure in vector()...program "
                "should exit...",
                "Numerical Recipes run-time error...allocation failure 1 in matrix()...program "
                "should exit..."}));
}

TEST(FloatArrays, AreIndexedFromTheirLowerBoundAsPlainPointers) {
  CFloatVector v(1, 3, nullptr);
  CFloatMatrix m(1, 2, 1, 3, nullptr);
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
