#include "platform/console_user_interface.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ConsoleAnswerPolicy;
using platform::ConsoleUserInterface;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

constexpr MessageButtons kAllButtons[] = {MessageButtons::kOk, MessageButtons::kOkCancel,
                                          MessageButtons::kYesNo, MessageButtons::kYesNoCancel,
                                          MessageButtons::kRetryCancel};

struct Console {
  explicit Console(ConsoleAnswerPolicy policy, const std::string& typed = "")
      : input(typed), ui(policy, output, input) {}
  std::ostringstream output;
  std::istringstream input;
  ConsoleUserInterface ui;
};

TEST(ConsoleUserInterfaceTest, TypedAnswersNameOnlyOfferedButtons) {
  struct Case {
    const char* typed;
    MessageButtons buttons;
    std::optional<MessageAnswer> answer;
  };
  const Case cases[] = {
      {"y", MessageButtons::kYesNo, MessageAnswer::kYes},
      {"  YES \r", MessageButtons::kYesNo, MessageAnswer::kYes},
      {"No", MessageButtons::kYesNo, MessageAnswer::kNo},
      {"n", MessageButtons::kYesNoCancel, MessageAnswer::kNo},
      {"c", MessageButtons::kYesNoCancel, MessageAnswer::kCancel},
      {"cancel", MessageButtons::kYesNo, std::nullopt},
      {"ok", MessageButtons::kYesNo, std::nullopt},
      {"yep", MessageButtons::kYesNo, std::nullopt},
      {"", MessageButtons::kYesNo, std::nullopt},
      {"y e s", MessageButtons::kYesNoCancel, std::nullopt},
      {"o", MessageButtons::kOkCancel, MessageAnswer::kOk},
      {"y", MessageButtons::kOkCancel, MessageAnswer::kOk},
      {"n", MessageButtons::kOkCancel, MessageAnswer::kCancel},
      {"retry", MessageButtons::kOkCancel, std::nullopt},
      {"R", MessageButtons::kRetryCancel, MessageAnswer::kRetry},
      {"yes", MessageButtons::kRetryCancel, MessageAnswer::kRetry},
      {"no", MessageButtons::kRetryCancel, MessageAnswer::kCancel},
      {"ok", MessageButtons::kRetryCancel, std::nullopt},
      {"", MessageButtons::kOk, MessageAnswer::kOk},
      {"whatever", MessageButtons::kOk, MessageAnswer::kOk},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleUserInterface::ParseAnswer(c.typed, c.buttons), c.answer)
        << '"' << c.typed << "\" " << static_cast<int>(c.buttons);
  }
}

TEST(ConsoleUserInterfaceTest, PoliciesAnswerWithoutInput) {
  const MessageAnswer accepted[] = {MessageAnswer::kOk, MessageAnswer::kOk, MessageAnswer::kYes,
                                    MessageAnswer::kYes, MessageAnswer::kRetry};
  const MessageAnswer safe[] = {MessageAnswer::kOk, MessageAnswer::kCancel, MessageAnswer::kNo,
                                MessageAnswer::kCancel, MessageAnswer::kCancel};
  for (std::size_t i = 0; i < std::size(kAllButtons); ++i) {
    Console acceptAll(ConsoleAnswerPolicy::kAcceptAll, "n\n");
    Console refuseAll(ConsoleAnswerPolicy::kRefuseAll, "y\n");
    Console askedAtEnd(ConsoleAnswerPolicy::kAsk);
    EXPECT_EQ(acceptAll.ui.ShowMessage("?", MessageIcon::kQuestion, kAllButtons[i]), accepted[i]);
    EXPECT_EQ(refuseAll.ui.ShowMessage("?", MessageIcon::kQuestion, kAllButtons[i]), safe[i]);
    EXPECT_EQ(askedAtEnd.ui.ShowMessage("?", MessageIcon::kQuestion, kAllButtons[i]), safe[i]);
    EXPECT_EQ(acceptAll.input.tellg(), 0) << "policies never read the console";
  }
}

TEST(ConsoleUserInterfaceTest, AskReadsOneLinePerQuestionAndTakesTheSafeAnswerOtherwise) {
  Console console(ConsoleAnswerPolicy::kAsk, "yes\n\nmaybe\n  r  \r\n");
  auto& ui = console.ui;
  EXPECT_EQ(ui.ShowMessage("Overwrite?", MessageIcon::kQuestion, MessageButtons::kYesNo),
            MessageAnswer::kYes);
  EXPECT_EQ(ui.ShowMessage("Pump set up.", MessageIcon::kInformation, MessageButtons::kOk),
            MessageAnswer::kOk);
  EXPECT_EQ(ui.ShowMessage("Agree?", MessageIcon::kQuestion, MessageButtons::kYesNo),
            MessageAnswer::kNo);
  EXPECT_EQ(ui.ShowMessage("Retry?", MessageIcon::kStop, MessageButtons::kRetryCancel),
            MessageAnswer::kRetry);
  EXPECT_EQ(ui.ShowMessage("Again?", MessageIcon::kStop, MessageButtons::kRetryCancel),
            MessageAnswer::kCancel);
  EXPECT_EQ(console.output.str(),
            "Question: Overwrite?\nAnswer (yes/no): "
            "Information: Pump set up.\nPress Enter to continue. "
            "Question: Agree?\nAnswer (yes/no): Answer: No (not understood)\n"
            "Error: Retry?\nAnswer (retry/cancel): "
            "Error: Again?\nAnswer (retry/cancel): \nAnswer: Cancel (no answer)\n");
}

TEST(ConsoleUserInterfaceTest, MessagesCarryTheIconWordAndConsoleLineEnds) {
  Console console(ConsoleAnswerPolicy::kAcceptAll);
  auto& ui = console.ui;
  platform::ShowWarning(ui, "A-2000 not found\t\r\nPlease switch on the device.\r\n");
  ui.ShowMessage("plain", MessageIcon::kNone, MessageButtons::kOk);
  ui.ShowMessage("Overwrite?", MessageIcon::kQuestion, MessageButtons::kYesNoCancel);
  EXPECT_EQ(console.output.str(),
            "Warning: A-2000 not found\t\nPlease switch on the device.\n"
            "plain\n"
            "Question: Overwrite?\nAnswer: Yes (automatic)\n");
}

TEST(ConsoleUserInterfaceTest, AnOverlongAnswerLineIsCutAndTheNextLineAnswersTheNextQuestion) {
  Console console(ConsoleAnswerPolicy::kAsk,
                  std::string(ConsoleUserInterface::kMaxAnswerChars * 3, 'y') + "\nn\n");
  EXPECT_EQ(console.ui.ShowMessage("1", MessageIcon::kQuestion, MessageButtons::kYesNo),
            MessageAnswer::kNo);
  EXPECT_EQ(console.ui.ShowMessage("2", MessageIcon::kQuestion, MessageButtons::kYesNoCancel),
            MessageAnswer::kNo);
}

TEST(ConsoleUserInterfaceTest, FileChoosersAskOnlyUnderTheAskPolicy) {
  constexpr char kFilter[] = "Peloran Files (*.plr) | *.plr | All Files (*.*) | *.*||";
  Console asked(ConsoleAnswerPolicy::kAsk, "  /data/case 1.plr \n\n");
  EXPECT_EQ(asked.ui.ChooseFileToOpen("Track a session", kFilter), "/data/case 1.plr");
  EXPECT_EQ(asked.ui.ChooseFileToSave("Save report", "case.pk", kFilter), std::nullopt);
  EXPECT_EQ(asked.ui.ChooseFileToOpen("At the end", kFilter), std::nullopt);
  EXPECT_EQ(asked.output.str(),
            "Open file: Track a session\n"
            "  Files: Peloran Files (*.plr), All Files (*.*)\n"
            "File name (empty to cancel): "
            "Save file: Save report\n"
            "  Files: Peloran Files (*.plr), All Files (*.*)\n"
            "  Suggested: case.pk\n"
            "File name (empty to cancel): No file chosen.\n"
            "Open file: At the end\n"
            "  Files: Peloran Files (*.plr), All Files (*.*)\n"
            "File name (empty to cancel): \nNo file chosen.\n");

  for (const auto policy : {ConsoleAnswerPolicy::kAcceptAll, ConsoleAnswerPolicy::kRefuseAll}) {
    Console console(policy, "/data/a.plr\n");
    EXPECT_EQ(console.ui.ChooseFileToOpen("Track", kFilter), std::nullopt);
    EXPECT_EQ(console.ui.ChooseFileToSave("Save", "a.pk", kFilter), std::nullopt);
    EXPECT_EQ(console.input.tellg(), 0);
  }
}

TEST(ConsoleUserInterfaceTest, ViewCodesAndHintsGoToTheHandlers) {
  Console console(ConsoleAnswerPolicy::kAcceptAll);
  auto& ui = console.ui;
  ui.PostViewCode(64);
  ui.UpdateViews(0);
  std::vector<int> codes;
  std::vector<unsigned> hints;
  // A handler may show a message itself, as the program does when a prompt is placed.
  ui.SetViewCodeHandler([&](int code) {
    codes.push_back(code);
    if (code == 8) {
      ui.ShowMessage("prompt placed", MessageIcon::kInformation, MessageButtons::kOk);
    }
  });
  ui.SetUpdateHintHandler([&](unsigned hint) { hints.push_back(hint); });
  ui.PostViewCode(8);
  ui.PostViewCode(224);
  ui.UpdateViews(8);
  EXPECT_EQ(codes, (std::vector<int>{8, 224}));
  EXPECT_EQ(hints, (std::vector<unsigned>{8}));
  EXPECT_EQ(console.output.str(), "Information: prompt placed\n");
}

TEST(ConsoleUserInterfaceTest, MessagesFromSeveralThreadsComeOutWhole) {
  constexpr int kThreads = 4;
  constexpr int kMessages = 50;
  Console console(ConsoleAnswerPolicy::kAcceptAll);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&console, t] {
      for (int i = 0; i < kMessages; ++i) {
        console.ui.ShowMessage("thread " + std::to_string(t) + " message " + std::to_string(i),
                               MessageIcon::kQuestion, MessageButtons::kYesNo);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  std::istringstream lines(console.output.str());
  std::string question;
  std::string answer;
  int pairs = 0;
  while (std::getline(lines, question) && std::getline(lines, answer)) {
    EXPECT_TRUE(question.starts_with("Question: thread ")) << question;
    EXPECT_EQ(answer, "Answer: Yes (automatic)");
    ++pairs;
  }
  EXPECT_EQ(pairs, kThreads * kMessages);
}

}  // namespace
