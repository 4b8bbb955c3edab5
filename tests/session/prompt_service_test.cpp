#include "session/prompt_service.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <future>
#include <ostream>
#include <string>

#include "devices/session_interface.h"
#include "platform/recording_user_interface.h"
#include "platform/system_clock.h"

namespace {

using platform::MessageIcon;
using prompt_result::kChannelBusy;
using prompt_result::kShown;
using prompt_result::kStopped;
namespace button = prompt_button;

// Records like the recorder and also signals each posting of the prompt view code, so that the
// test thread, playing the user, knows when a prompt is on the screen.
class SignallingUserInterface : public platform::RecordingUserInterface {
 public:
  void PostViewCode(int code) override {
    RecordingUserInterface::PostViewCode(code);
    if (code == CPromptService::kPromptViewCode) {
      promptShown.Set();
    }
  }

  // Bounded only so that a broken service fails the test instead of hanging it.
  bool WaitForPrompt() { return promptShown.Wait(10000); }

  platform::Event promptShown{false, false};
};

// A prompt service whose waits can be made to fail as the operating system might let them.
class FailingWaitPromptService : public CPromptService {
 public:
  static constexpr int kRealWait = 100;

  using CPromptService::CPromptService;

  // Results for the next waits, in order; kRealWait lets a wait really happen.
  std::deque<int> script;
  int afterScript = kRealWait;

 protected:
  int WaitForAnyOf(std::span<platform::Waitable* const> objects, std::uint32_t timeoutMs) override {
    int result = afterScript;
    if (!script.empty()) {
      result = script.front();
      script.pop_front();
    }
    if (result == kRealWait) {
      return CPromptService::WaitForAnyOf(objects, timeoutMs);
    }
    errno = EINVAL;
    return result;
  }
};

class PromptServiceTest : public ::testing::Test {
 protected:
  template <typename Service = CPromptService>
  Service Make() {
    return Service(
        stop, &ui, [] { return 42; }, [this](std::string_view text) { errorText += text; });
  }

  // Runs a waiting SetUserString on a worker thread, as drivers do; ui.WaitForPrompt() tells
  // when it has placed its prompt.
  std::future<std::uint16_t> AskOnWorker(CPromptService& prompt, std::string text, int type,
                                         bool waitForChannel = true, double minimum = 0.0,
                                         double maximum = 0.0, double value = 0.0) {
    return std::async(std::launch::async,
                      [&prompt, text, type, waitForChannel, minimum, maximum, value] {
                        return prompt.SetUserString(PromptId::kUnnamed, text, type, waitForChannel,
                                                    true, minimum, maximum, value);
                      });
  }

  // True when a status text gets the channel (and gives it back at once).
  static bool ChannelIsFree(CPromptService& prompt) {
    return prompt.SetUserString(PromptId::kUnnamed, "probe", 0, false, false) == kShown;
  }

  platform::Event stop{true, false};
  SignallingUserInterface ui;
  std::string errorText;
  CPromptService prompt = Make();
};

TEST_F(PromptServiceTest, TypeZeroShowsWithoutButtonsAndFreesTheChannelAtOnce) {
  EXPECT_EQ(prompt.SetUserString(PromptId::kUnnamed, "Connecting pump", 0, true, true), kShown);
  EXPECT_EQ(prompt.GetPromptText(), "Connecting pump");
  EXPECT_EQ(prompt.GetMessageText(), "");
  EXPECT_EQ(prompt.GetButton1Code(), button::kNotPressed);
  EXPECT_EQ(prompt.GetButton2Code(), button::kNotPressed);
  EXPECT_EQ(ui.ViewCodes(), std::vector<int>{8});
  EXPECT_TRUE(ChannelIsFree(prompt));
}

struct LayoutCase {
  int type;
  bool inMessage;  // else in the prompt line, or nowhere when neither
  bool inPrompt;
  int button1;
  int button2;
  bool keepsChannel;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << "type " << c.type;
}

class PromptLayoutTest : public PromptServiceTest,
                         public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PromptLayoutTest, PlacesTextAndButtonsOfTheType) {
  const LayoutCase& c = GetParam();
  ASSERT_EQ(prompt.SetUserString(PromptId::kUnnamed, "Text", c.type, false, false, 1.0, 2.0, 1.5),
            kShown);
  EXPECT_EQ(prompt.GetMessageText(), c.inMessage ? "Text" : "");
  EXPECT_EQ(prompt.GetPromptText(), c.inPrompt ? "Text" : "");
  EXPECT_EQ(prompt.GetButton1Code(), c.button1);
  EXPECT_EQ(prompt.GetButton2Code(), c.button2);
  EXPECT_EQ(prompt.GetValueEntryMode(), c.type == 14 ? CPromptService::kValueEntryMode : 0);
  EXPECT_EQ(ui.ViewCodes(), std::vector<int>{8});
  EXPECT_EQ(ChannelIsFree(prompt), !c.keepsChannel);
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, PromptLayoutTest,
    ::testing::Values(
        LayoutCase{0, false, true, 0, 0, false}, LayoutCase{1, true, false, button::kOk, 0, true},
        LayoutCase{2, true, false, button::kYes, button::kNo, true},
        LayoutCase{3, true, false, button::kOk, button::kCancel, true},
        LayoutCase{4, true, false, button::kRetry, button::kCancel, true},
        LayoutCase{5, true, false, button::kStop, 0, true},
        LayoutCase{6, true, false, button::kStart, 0, true},
        LayoutCase{7, false, true, button::kOk, 0, true},
        LayoutCase{8, false, true, button::kYes, button::kNo, true},
        LayoutCase{9, false, true, button::kOk, button::kCancel, true},
        LayoutCase{10, false, false, 0, 0, true},
        LayoutCase{11, false, true, button::kRetry, button::kCancel, true},
        LayoutCase{12, false, true, button::kStop, 0, true},
        LayoutCase{13, false, true, button::kStart, 0, true},
        LayoutCase{14, false, true, button::kOk, 0, true}, LayoutCase{15, true, false, 0, 0, false},
        LayoutCase{16, true, false, button::kIAgree, button::kNo, true},
        LayoutCase{17, false, true, button::kSkip, 0, true},
        LayoutCase{18, true, false, 0, 0, false}, LayoutCase{-1, true, false, 0, 0, false}));

TEST(PromptButtonCaption, NamesEveryCaptionCodeAndHidesTheOthers) {
  EXPECT_EQ(CPromptService::ButtonCaption(2), "Ok");
  EXPECT_EQ(CPromptService::ButtonCaption(3), "Stop");
  EXPECT_EQ(CPromptService::ButtonCaption(4), "Start");
  EXPECT_EQ(CPromptService::ButtonCaption(5), "Yes");
  EXPECT_EQ(CPromptService::ButtonCaption(6), "No");
  EXPECT_EQ(CPromptService::ButtonCaption(7), "Cancel");
  EXPECT_EQ(CPromptService::ButtonCaption(8), "Retry");
  EXPECT_EQ(CPromptService::ButtonCaption(10), "I agree");
  EXPECT_EQ(CPromptService::ButtonCaption(11), "Skip");
  for (int hidden : {0, 1, 9, 12, -1}) {
    EXPECT_EQ(CPromptService::ButtonCaption(hidden), "") << hidden;
  }
}

TEST_F(PromptServiceTest, StatusTextIsDroppedWhileAQuestionHoldsTheChannel) {
  auto question = AskOnWorker(prompt, "Purge the line?", 2);
  ASSERT_TRUE(ui.WaitForPrompt());

  platform::SystemClock clock;
  const std::uint32_t before = clock.TickCountMs();
  EXPECT_EQ(prompt.SetUserString(PromptId::kUnnamed, "Pump rate 12.0 ml/h", 0, false, false),
            kChannelBusy);
  EXPECT_GE(platform::TickElapsedMs(before, clock.TickCountMs()), 140u);
  EXPECT_EQ(prompt.GetMessageText(), "Purge the line?");
  EXPECT_EQ(prompt.GetPromptText(), "");

  ASSERT_TRUE(prompt.AnswerButton2());
  EXPECT_EQ(question.get(), kShown);
  EXPECT_EQ(prompt.GetButton1Code(), button::kNotPressed);
  EXPECT_EQ(prompt.GetButton2Code(), button::kPressed);
  EXPECT_EQ(prompt.GetMessageText(), "");
  // The asker holds the channel until it releases it.
  EXPECT_FALSE(ChannelIsFree(prompt));
  prompt.ReleaseUserString();
  EXPECT_TRUE(ChannelIsFree(prompt));
}

TEST_F(PromptServiceTest, FirstButtonAnswerReadsOneAndZero) {
  auto question = AskOnWorker(prompt, "Press start to start the program", 13);
  ASSERT_TRUE(ui.WaitForPrompt());
  EXPECT_EQ(prompt.GetButton1Code(), button::kStart);
  EXPECT_FALSE(prompt.AnswerButton2());  // hidden: nothing happens
  ASSERT_TRUE(prompt.AnswerButton1());
  EXPECT_EQ(question.get(), kShown);
  EXPECT_EQ(prompt.GetButton1Code(), button::kPressed);
  EXPECT_EQ(prompt.GetButton2Code(), button::kNotPressed);
  EXPECT_FALSE(prompt.AnswerButton1());  // a second press finds no button
}

TEST_F(PromptServiceTest, StopEndsEveryWaitAndLeavesTheChannelFree) {
  auto question = AskOnWorker(prompt, "Press start to start the program", 13);
  ASSERT_TRUE(ui.WaitForPrompt());
  // A second asker queues behind the first for the channel.
  auto queued = AskOnWorker(prompt, "Retry connection?", 4);

  stop.Set();
  EXPECT_EQ(question.get(), kStopped);
  EXPECT_EQ(queued.get(), kStopped);
  EXPECT_EQ(prompt.SetUserString(PromptId::kUnnamed, "Closing", 1, true, true), kStopped);

  stop.Reset();
  EXPECT_TRUE(ChannelIsFree(prompt));
}

TEST_F(PromptServiceTest, ValueEntryRefusesValuesOutsideTheRangeAndKeepsThePrompt) {
  auto question = AskOnWorker(prompt, "Enter the BIS target", 14, true, 0.1, 95.0, 50.0);
  ASSERT_TRUE(ui.WaitForPrompt());
  EXPECT_EQ(prompt.GetValueEntryMode(), CPromptService::kValueEntryMode);
  EXPECT_EQ(prompt.GetEnteredValue(), 50.0);
  EXPECT_EQ(prompt.GetMinimum(), 0.1);
  EXPECT_EQ(prompt.GetMaximum(), 95.0);

  EXPECT_FALSE(prompt.AnswerButton1(0.0));
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text, "Please enter a value between   0.2 and  95.0");
  EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(prompt.GetPromptText(), "Enter the BIS target");
  EXPECT_EQ(prompt.GetValueEntryMode(), CPromptService::kValueEntryMode);
  EXPECT_EQ(prompt.GetButton1Code(), button::kOk);

  EXPECT_TRUE(prompt.AnswerButton1(0.1));
  EXPECT_EQ(question.get(), kShown);
  EXPECT_EQ(prompt.GetEnteredValue(), 0.1);
  EXPECT_EQ(prompt.GetValueEntryMode(), 0);
  EXPECT_EQ(prompt.GetPromptText(), "");
  EXPECT_EQ(prompt.GetButton1Code(), button::kPressed);
  EXPECT_EQ(prompt.GetButton2Code(), button::kNotPressed);
}

struct EnteredTextCase {
  const char* text;
  bool accepted;
  double value;
};

void PrintTo(const EnteredTextCase& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

class ValueFieldTextTest : public PromptServiceTest,
                           public ::testing::WithParamInterface<EnteredTextCase> {};

TEST_P(ValueFieldTextTest, AcceptsOnlyNumbersInRange) {
  const EnteredTextCase& c = GetParam();
  ASSERT_EQ(
      prompt.SetUserString(PromptId::kUnnamed, "Syringe volume", 14, false, false, 0.1, 95.0, 50.0),
      kShown);
  EXPECT_EQ(prompt.AnswerButton1(std::string_view(c.text)), c.accepted);
  EXPECT_EQ(prompt.GetEnteredValue(), c.accepted ? c.value : 50.0);
  EXPECT_EQ(ui.Messages().size(), c.accepted ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ValueFieldTextTest,
    ::testing::Values(EnteredTextCase{"0.1", true, 0.1}, EnteredTextCase{" 12.5 ", true, 12.5},
                      EnteredTextCase{"+95", true, 95.0}, EnteredTextCase{"95.01", false, 0},
                      EnteredTextCase{"0", false, 0}, EnteredTextCase{"-5", false, 0},
                      EnteredTextCase{"12,5", false, 0}, EnteredTextCase{"12 ml", false, 0},
                      EnteredTextCase{"", false, 0}, EnteredTextCase{"nan", false, 0},
                      EnteredTextCase{"inf", false, 0}));

TEST_F(PromptServiceTest, StopButtonReturnsAtOnceAndKeepsTheChannel) {
  EXPECT_EQ(prompt.SetUserString(PromptId::kUnnamed, "Purging, press Stop to end", 5, true, true),
            kShown);
  EXPECT_EQ(prompt.GetButton1Code(), button::kStop);
  EXPECT_EQ(prompt.SetUserString(PromptId::kUnnamed, "Volume 1.2 ml", 0, false, false),
            kChannelBusy);

  ASSERT_TRUE(prompt.AnswerButton1());
  EXPECT_EQ(prompt.GetButton1Code(), button::kPressed);
  prompt.ReleaseUserString();
  EXPECT_TRUE(ChannelIsFree(prompt));
}

// Whoever answers knows the prompt by its id: it is the shown prompt's from placing to
// answer, a status text's until the next prompt, and nobody's after a reset.
TEST_F(PromptServiceTest, NamesTheShownPromptUntilItIsAnsweredOrReset) {
  EXPECT_EQ(prompt.GetPromptId(), PromptId::kUnnamed);
  ASSERT_EQ(prompt.SetUserString(PromptId::kPurgeQuestion, "Purge?", 8, false, false), kShown);
  EXPECT_EQ(prompt.GetPromptId(), PromptId::kPurgeQuestion);
  ASSERT_TRUE(prompt.AnswerButton1());
  EXPECT_EQ(prompt.GetPromptId(), PromptId::kUnnamed);
  prompt.ReleaseUserString();

  ASSERT_EQ(prompt.SetUserString(PromptId::kPumpFound, "Pump found.", 0, true, false), kShown);
  EXPECT_EQ(prompt.GetPromptId(), PromptId::kPumpFound);
  ASSERT_EQ(prompt.SetUserString(PromptId::kTermsOfUsage, "Terms", 16, true, false), kShown);
  EXPECT_EQ(prompt.GetPromptId(), PromptId::kTermsOfUsage);
  prompt.Reset("Welcome");
  EXPECT_EQ(prompt.GetPromptId(), PromptId::kUnnamed);

  // The journal names each placed prompt too.
  std::uint64_t missed = 0;
  std::vector<PromptId> placed;
  for (const PlacedPrompt& p : prompt.PlacedSince(0, missed)) {
    placed.push_back(p.id);
  }
  EXPECT_EQ(placed, (std::vector<PromptId>{PromptId::kPurgeQuestion, PromptId::kPumpFound,
                                           PromptId::kTermsOfUsage}));
}

TEST_F(PromptServiceTest, ResetShowsTheWelcomeTextAndFreesTheChannel) {
  ASSERT_EQ(prompt.SetUserString(PromptId::kUnnamed, "Continue?", 8, false, false), kShown);
  prompt.Reset("Welcome");
  EXPECT_EQ(prompt.GetMessageText(), "Welcome");
  EXPECT_EQ(prompt.GetPromptText(), "");
  EXPECT_EQ(prompt.GetButton1Code(), button::kNotPressed);
  EXPECT_EQ(prompt.GetButton2Code(), button::kNotPressed);
  EXPECT_TRUE(ChannelIsFree(prompt));
}

constexpr const char* kChannelCheckText =
    "Rel. Time  42. Internal check nr. I22 in SetUserString. No problem. Please write down the "
    "circumstances, the number and continue. \n";
constexpr const char* kAnswerCheckText =
    "Rel. Time  42. Internal check nr. U22 in SetUserString. No problem. Please write down the "
    "circumstances, the number and continue. \n";

TEST_F(PromptServiceTest, FailedAnswerWaitIsReportedAndThePromptShownAgain) {
  auto failing = Make<FailingWaitPromptService>();
  // Channel taken, answer wait fails, channel taken again, then the answer comes.
  failing.script = {FailingWaitPromptService::kRealWait, platform::kWaitFailed,
                    FailingWaitPromptService::kRealWait, 1};
  EXPECT_EQ(failing.SetUserString(PromptId::kUnnamed, "Continue?", 2, true, true), kShown);
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text, kAnswerCheckText);
  EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::kStop);
  EXPECT_EQ(errorText, kAnswerCheckText);
  EXPECT_EQ(ui.ViewCodes(), (std::vector<int>{8, 8}));
  EXPECT_EQ(failing.GetMessageText(), "Continue?");
}

TEST_F(PromptServiceTest, FailedChannelWaitDoesNotFreeAChannelItNeverTook) {
  auto failing = Make<FailingWaitPromptService>();
  ASSERT_EQ(failing.SetUserString(PromptId::kUnnamed, "Purging", 5, true, false), kShown);
  failing.script = {platform::kWaitFailed};
  EXPECT_EQ(failing.SetUserString(PromptId::kUnnamed, "Volume 1.2 ml", 0, false, false),
            kChannelBusy);
  EXPECT_EQ(errorText, kChannelCheckText);
  EXPECT_EQ(failing.GetMessageText(), "Purging");
}

TEST_F(PromptServiceTest, WaitsThatKeepFailingEndThePromptAsStopped) {
  auto failing = Make<FailingWaitPromptService>();
  failing.afterScript = platform::kWaitFailed;
  EXPECT_EQ(failing.SetUserString(PromptId::kUnnamed, "Continue?", 2, true, true), kStopped);
  EXPECT_EQ(ui.Messages().size(), static_cast<std::size_t>(CPromptService::kMaxWaitFailures));
  EXPECT_EQ(errorText, std::string(kChannelCheckText) + kChannelCheckText + kChannelCheckText);
}

}  // namespace
