#include "testing/fake_session.h"

#include <gtest/gtest.h>

namespace {

using prompt_result::kShown;
using prompt_result::kStopped;
using testing_support::FakeSession;
namespace button = prompt_button;

TEST(FakeSession, QueuedAnswersPressTheButtonsOfWaitingPrompts) {
  FakeSession session;
  session.QueueButton1();
  session.QueueButton2();

  EXPECT_EQ(session.SetUserString(PromptId::kPressStart, "Press start to start the program", 13,
                                  true, true),
            kShown);
  EXPECT_EQ(session.GetButton1Code(), button::kPressed);
  session.ReleaseUserString();
  EXPECT_EQ(session.SetUserString(PromptId::kPurgeQuestion, "Purge the line?", 2, true, true),
            kShown);
  EXPECT_EQ(session.GetButton2Code(), button::kPressed);
  session.ReleaseUserString();

  const auto prompts = session.Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1].id, PromptId::kPurgeQuestion);
  EXPECT_EQ(prompts[1].text, "Purge the line?");
  EXPECT_EQ(prompts[1].type, 2);
  EXPECT_EQ(prompts[1].result, kShown);
  EXPECT_EQ(session.ViewCodes(), (std::vector<int>{8, 8}));
  EXPECT_EQ(session.PendingAnswers(), 0u);
}

TEST(FakeSession, AnswerWaitsForThePromptItNamesAndUnansweredWaitsEndAsStopped) {
  FakeSession session;
  session.QueueButton2(PromptId::kPurgeQuestion);

  // A Stop button the driver watches is not what the answer is for: it stays unpressed.
  ASSERT_EQ(session.SetUserString(PromptId::kUnnamed, "Infusing", 5, true, false), kShown);
  EXPECT_EQ(session.GetButton1Code(), button::kStop);
  session.ReleaseUserString();
  EXPECT_EQ(session.SetUserString(PromptId::kPurgeQuestion, "Purge the line?", 2, true, true),
            kShown);
  EXPECT_EQ(session.GetButton2Code(), button::kPressed);
  session.ReleaseUserString();

  EXPECT_EQ(session.SetUserString(PromptId::kUnnamed, "Retry connection?", 4, true, true),
            kStopped);
  EXPECT_EQ(session.UnansweredPrompts(), std::vector<std::string>{"Retry connection?"});
  EXPECT_FALSE(session.IsRunning());
}

TEST(FakeSession, UserTakesVirtualTimeToAnswer) {
  FakeSession session;
  session.SetRelativeTime(100);
  session.QueueButton1({}, 3000);
  session.QueueButton1({}, 5000);

  // A polled Stop button is pressed once the driver has let three seconds pass.
  ASSERT_EQ(session.SetUserString(PromptId::kPurging, "Purging", 5, true, false), kShown);
  session.GetClock().SleepMs(2000);
  EXPECT_EQ(session.GetButton1Code(), button::kStop);
  session.GetClock().SleepMs(1000);
  EXPECT_EQ(session.GetButton1Code(), button::kPressed);
  session.ReleaseUserString();
  EXPECT_EQ(session.GetRelativeTime(), 103);

  // A waiting prompt lets the user's time pass on the clock.
  EXPECT_EQ(session.SetUserString(PromptId::kUnnamed, "Syringe empty, change it", 1, true, true),
            kShown);
  EXPECT_EQ(session.GetRelativeTime(), 108);
}

TEST(FakeSession, RefusedValueLeavesThePromptForTheNextAnswer) {
  FakeSession session;
  session.QueueValue(0.0);
  session.QueueText("abc");
  session.QueueValue(0.1);

  EXPECT_EQ(session.SetUserString(PromptId::kUnnamed, "Enter the BIS target", 14, true, true, 0.1,
                                  95.0, 50.0),
            kShown);
  EXPECT_EQ(session.GetEnteredValue(), 0.1);
  EXPECT_EQ(session.Ui().MessageTexts(),
            (std::vector<std::string>{"Please enter a value between   0.2 and  95.0",
                                      "Please enter a value between   0.2 and  95.0"}));
}

TEST(FakeSession, ClosingAtAPromptStopsTheSession) {
  FakeSession session;
  session.QueueClose(PromptId::kTermsOfUsage);
  EXPECT_EQ(
      session.SetUserString(PromptId::kTermsOfUsage, "Accept the terms of usage", 16, true, true),
      kStopped);
  EXPECT_FALSE(session.IsRunning());
  EXPECT_TRUE(session.UnansweredPrompts().empty());
}

}  // namespace
