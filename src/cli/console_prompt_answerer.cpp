#include "cli/console_prompt_answerer.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace cli {

namespace {

bool Shows(int code) {
  return code >= prompt_button::kFirstCaption;
}

bool Accepts(platform::MessageAnswer answer) {
  return answer == platform::MessageAnswer::kOk || answer == platform::MessageAnswer::kYes ||
         answer == platform::MessageAnswer::kRetry;
}

}  // namespace

ConsolePromptAnswerer::ConsolePromptAnswerer(CPromptService& prompts, platform::UserInterface& ui,
                                             std::ostream& err, std::string_view welcomeText,
                                             std::function<void()> beforeStart,
                                             const ClosedLoopAnswers* closedLoop,
                                             const PumpDialogAnswers* pumpDialogs,
                                             platform::Clock* clock)
    : prompts_(prompts),
      ui_(ui),
      err_(err),
      welcomeText_(welcomeText),
      beforeStart_(std::move(beforeStart)),
      closedLoop_(closedLoop),
      pumpDialogs_(pumpDialogs),
      clock_(clock) {}

ConsolePromptAnswerer::Outcome ConsolePromptAnswerer::OnPromptChanged() {
  PrintPlacedInformation();
  const int button1 = prompts_.GetButton1Code();
  const int button2 = prompts_.GetButton2Code();
  const PromptId id = prompts_.GetPromptId();
  const std::string text = ShownText();
  if (!Shows(button1) && !Shows(button2)) {
    return Outcome::kNothingAsked;
  }
  if (button1 == prompt_button::kStart) {
    if (beforeStart_) {
      beforeStart_();
    }
    prompts_.AnswerButton1();
    return Outcome::kStartPressed;
  }
  if (closedLoop_ != nullptr) {
    if (const std::optional<ClosedLoopAnswers::Answer> answer = closedLoop_->Find(id)) {
      return AnswerFromOptions(*answer, text);
    }
  }
  if (pumpDialogs_ != nullptr) {
    if (const std::optional<PumpDialogAnswers::Answer> answer = pumpDialogs_->Find(id)) {
      return AnswerPumpDialog(*answer, id, text);
    }
  }
  return AnswerQuestion(id, button1, button2, text);
}

void ConsolePromptAnswerer::OnTurn() {
  if (!delayed_ || clock_ == nullptr ||
      !platform::TickReached(clock_->TickCountMs(), delayedDue_)) {
    return;
  }
  const ClosedLoopAnswers::Answer answer = *delayed_;
  delayed_.reset();
  if (prompts_.GetPromptId() == delayedPrompt_ && Shows(prompts_.GetButton1Code())) {
    Press(answer);
  }
}

ConsolePromptAnswerer::Outcome ConsolePromptAnswerer::AnswerPumpDialog(
    const PumpDialogAnswers::Answer& answer, PromptId id, const std::string& text) {
  if (answer.delayMs == 0 || clock_ == nullptr) {
    return AnswerFromOptions(answer.press, text);
  }
  err_ << text << " " << answer.press.shown << "\n";
  delayed_ = answer.press;
  delayedPrompt_ = id;
  delayedDue_ = clock_->TickCountMs() + answer.delayMs;
  return Outcome::kAnswered;
}

ConsolePromptAnswerer::Outcome ConsolePromptAnswerer::AnswerFromOptions(
    const ClosedLoopAnswers::Answer& answer, const std::string& text) {
  if (answer.press == ClosedLoopAnswers::Press::kGiveUp) {
    err_ << text << "\n";
    giveUpReason_ = answer.shown;
    return Outcome::kGaveUp;
  }
  err_ << text << " " << answer.shown << "\n";
  Press(answer);
  return Outcome::kAnswered;
}

void ConsolePromptAnswerer::Press(const ClosedLoopAnswers::Answer& answer) {
  switch (answer.press) {
    case ClosedLoopAnswers::Press::kValue:
      prompts_.AnswerButton1(answer.value);
      break;
    case ClosedLoopAnswers::Press::kButton2:
      prompts_.AnswerButton2();
      break;
    default:
      prompts_.AnswerButton1();
      break;
  }
}

// A prompt writes into the prompt area or into the message area; the other keeps its text.
std::string ConsolePromptAnswerer::ShownText() const {
  std::string text = prompts_.GetPromptText();
  return text.empty() ? prompts_.GetMessageText() : text;
}

// Questions are answered from what stands now (a question holds the prompt channel until it is
// answered, so the one standing is the newest); the texts without a button come from the
// journal, every one of them.
void ConsolePromptAnswerer::PrintPlacedInformation() {
  std::uint64_t missed = 0;
  const std::vector<PlacedPrompt> placed = prompts_.PlacedSince(lastPlaced_, missed);
  if (missed > 0) {
    err_ << "(" << missed << " status texts came faster than the console could show them)\n";
  }
  for (const PlacedPrompt& prompt : placed) {
    lastPlaced_ = prompt.number;
    if (!Shows(prompt.button1Code) && !Shows(prompt.button2Code) &&
        !(leaveStatusTexts_ && prompt.inPromptArea)) {
      PrintInformation(prompt.text);
    }
  }
}

void ConsolePromptAnswerer::PrintInformation(const std::string& text) {
  if (text.empty() || text == welcomeText_ || text == lastInformation_) {
    return;
  }
  lastInformation_ = text;
  err_ << text << "\n";
}

ConsolePromptAnswerer::Outcome ConsolePromptAnswerer::AnswerQuestion(PromptId id, int button1,
                                                                     int button2,
                                                                     const std::string& text) {
  if (briefTerms_ && id == PromptId::kTermsOfUsage) {
    err_ << kTermsAcknowledged << "\n";
    prompts_.AnswerButton1();
    return Outcome::kAnswered;
  }
  std::string question = text;
  if (prompts_.GetValueEntryMode() == CPromptService::kValueEntryMode) {
    char value[128];
    std::snprintf(value, sizeof value, "\n(value %g, range %g to %g; Ok keeps it)",
                  prompts_.GetEnteredValue(), prompts_.GetMinimum(), prompts_.GetMaximum());
    question += value;
  }
  question += "\n" + ChoicesText(button1, button2);
  const platform::MessageAnswer answer =
      ui_.ShowMessage(question, platform::MessageIcon::kQuestion, ButtonsOf(button1, button2));
  const bool first = Shows(button1) && (Accepts(answer) || !Shows(button2));
  if (first) {
    prompts_.AnswerButton1();
  } else {
    prompts_.AnswerButton2();
  }
  return Outcome::kAnswered;
}

platform::MessageButtons ConsolePromptAnswerer::ButtonsOf(int button1, int button2) {
  if (!Shows(button1) || !Shows(button2)) {
    return platform::MessageButtons::kOk;
  }
  if (button2 == prompt_button::kCancel) {
    return button1 == prompt_button::kRetry ? platform::MessageButtons::kRetryCancel
                                            : platform::MessageButtons::kOkCancel;
  }
  return platform::MessageButtons::kYesNo;
}

// The view's captions, and which console answer presses which of them.
std::string ConsolePromptAnswerer::ChoicesText(int button1, int button2) {
  const std::string first(CPromptService::ButtonCaption(button1));
  const std::string second(CPromptService::ButtonCaption(button2));
  if (!Shows(button1) || !Shows(button2)) {
    return "[" + (Shows(button1) ? first : second) + "]";
  }
  switch (ButtonsOf(button1, button2)) {
    case platform::MessageButtons::kYesNo:
      return "[yes: " + first + ", no: " + second + "]";
    default:
      return "[" + first + " / " + second + "]";
  }
}

}  // namespace cli
