// The console's prompt area: every status text reaches it once and in order, however many
// were placed before it looked.
#include "cli/console_prompt_answerer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/closed_loop_answers.h"
#include "devices/session_interface.h"
#include "platform/event.h"
#include "platform/recording_user_interface.h"
#include "session/prompt_service.h"

namespace {

constexpr int kStatusType = 0;    // prompt area, no button, frees the channel
constexpr int kMessageType = 15;  // message area, no button, frees the channel
constexpr int kQuestionType = 2;  // Yes / No
constexpr std::string_view kWelcome = "Welcome";

class ConsolePromptAnswererTest : public ::testing::Test {
 protected:
  void Show(std::string_view text, int type = kStatusType) {
    ASSERT_EQ(prompts.SetUserString(PromptId::kUnnamed, text, type, false, false),
              prompt_result::kShown);
  }

  platform::Event stop{true, false};
  platform::RecordingUserInterface ui;
  CPromptService prompts{stop, &ui, [] { return 0; }, {}};
  std::ostringstream err;
  cli::ConsolePromptAnswerer answerer{prompts, ui, err, kWelcome, {}};
};

// The session placed three texts before the console thread looked once (the view code that
// says so is one flag, set three times).
TEST_F(ConsolePromptAnswererTest, TextsPlacedBeforeTheConsoleLooksAreAllPrinted) {
  prompts.Reset(kWelcome);
  Show("Closed loop switched off.");
  Show("Maintaining set concentration\xe2\x80\xa6 THIS IS NO CLOSED-LOOP! WATCH YOUR PATIENT!");
  Show("Pump restarted", kMessageType);
  EXPECT_EQ(answerer.OnPromptChanged(), cli::ConsolePromptAnswerer::Outcome::kNothingAsked);
  EXPECT_EQ(err.str(),
            "Closed loop switched off.\n"
            "Maintaining set concentration\xe2\x80\xa6 THIS IS NO CLOSED-LOOP! WATCH YOUR "
            "PATIENT!\n"
            "Pump restarted\n");
  // Looking again prints nothing twice.
  const std::string once = err.str();
  answerer.OnPromptChanged();
  answerer.PrintPlacedInformation();
  EXPECT_EQ(err.str(), once);
}

// A question between two texts: the text before it is printed before it is answered, the
// question is answered once, the text after it follows; a text repeated at once stands once.
TEST_F(ConsolePromptAnswererTest, QuestionsAndTextsKeepTheirOrder) {
  Show("Before");
  ASSERT_EQ(prompts.SetUserString(PromptId::kUnnamed, "Continue?", kQuestionType, true, false),
            prompt_result::kShown);
  EXPECT_EQ(answerer.OnPromptChanged(), cli::ConsolePromptAnswerer::Outcome::kAnswered);
  EXPECT_EQ(prompts.GetButton1Code(), prompt_button::kPressed);
  prompts.ReleaseUserString();
  Show("After");
  Show("After");
  answerer.PrintPlacedInformation();
  EXPECT_EQ(err.str(), "Before\nAfter\n");
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text, "Continue?\n[yes: Yes, no: No]");
}

// A console that fell further behind than the journal keeps says how many texts it missed and
// prints the rest in order.
TEST_F(ConsolePromptAnswererTest, TextsBeyondTheJournalAreCountedAsMissed) {
  const int placed = static_cast<int>(CPromptService::kJournalLength) + 2;
  for (int i = 0; i < placed; ++i) {
    Show("Text " + std::to_string(i));
  }
  answerer.PrintPlacedInformation();
  const std::string printed = err.str();
  EXPECT_EQ(printed.rfind("(2 status texts came faster than the console could show them)\nText 2\n"
                          "Text 3\n",
                          0),
            0u)
      << printed.substr(0, 200);
  EXPECT_TRUE(printed.ends_with("Text " + std::to_string(placed - 1) + "\n"));
}

// A rehearsal's options answer the questions they name by the prompt's id: the words do not
// matter, and the very words of a question under no id go to the terminal as any question.
TEST_F(ConsolePromptAnswererTest, RehearsalQuestionsAreKnownByTheirIds) {
  cli::ClosedLoopRequest request;
  request.weights = {0, 2.5, 0, 0, 0};
  request.fastController = true;
  const cli::ClosedLoopAnswers answers(request);
  cli::ConsolePromptAnswerer rehearsal{prompts, ui, err, kWelcome, {}, &answers};

  ASSERT_EQ(prompts.SetUserString(PromptId::kBisWeight, "Enter BIS weight (0.0-100.0)", 14, true,
                                  false, 0.0, 100.0, 1.0),
            prompt_result::kShown);
  EXPECT_EQ(rehearsal.OnPromptChanged(), cli::ConsolePromptAnswerer::Outcome::kAnswered);
  EXPECT_EQ(prompts.GetEnteredValue(), 2.5);
  prompts.ReleaseUserString();

  ASSERT_EQ(prompts.SetUserString(PromptId::kFastOrSlowController, "Which controller?",
                                  kQuestionType, true, false),
            prompt_result::kShown);
  EXPECT_EQ(rehearsal.OnPromptChanged(), cli::ConsolePromptAnswerer::Outcome::kAnswered);
  EXPECT_EQ(prompts.GetButton1Code(), prompt_button::kPressed);
  prompts.ReleaseUserString();
  EXPECT_EQ(err.str(), "Enter BIS weight (0.0-100.0) 2.5\nWhich controller? fast\n");
  EXPECT_TRUE(ui.Messages().empty());

  ASSERT_EQ(prompts.SetUserString(PromptId::kUnnamed, "Fast(Y) or slow(N) acting controller?",
                                  kQuestionType, true, false),
            prompt_result::kShown);
  EXPECT_EQ(rehearsal.OnPromptChanged(), cli::ConsolePromptAnswerer::Outcome::kAnswered);
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text, "Fast(Y) or slow(N) acting controller?\n[yes: Yes, no: No]");
}

}  // namespace
