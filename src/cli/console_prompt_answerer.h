// ConsolePromptAnswerer: the prompt area of the session view, on the console. When the prompt
// service places a question (view code 8), the command-line program shows it through the
// console user interface and presses the button that answers it: "Press start to start the
// program" is pressed at once (pressing Start is the user's part of a headless run); with
// --yes every other question gets its first button (I agree, Ok, Yes, Retry, or the value
// shown); without it, the question is asked on the terminal. The questions of a closed-loop
// rehearsal, known by their prompt ids, are answered from its options instead, and printed with
// their answer; so are the purge and syringe-volume questions of a Real session's pump, whose
// Stop of a running purge is pressed by OnTurn once its time has come. Texts shown without a
// button are printed once each, in the order they were placed, from the prompt service's
// journal: the view code that says a prompt changed may come once for several texts, and the
// text standing when the console looks is only the last of them.
//
// Threads: OnPromptChanged on the thread that stands for the user-interface thread of the
// session (the command's main thread), never on a session thread, as answering releases the
// worker that waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/closed_loop_answers.h"
#include "cli/pump_dialog_answers.h"
#include "platform/clock.h"
#include "platform/user_interface.h"
#include "session/prompt_service.h"

namespace cli {

class ConsolePromptAnswerer {
 public:
  // kGaveUp: a closed-loop question the options cannot answer (the question stays).
  enum class Outcome { kNothingAsked, kAnswered, kStartPressed, kGaveUp };

  // `ui` shows questions and asks for answers (its policy is --yes's); `err` receives the
  // texts without buttons; `welcomeText` (the message area's text after a reset) is not
  // printed; `beforeStart` runs just before Start is pressed; `closedLoop` (may be null)
  // answers the closed-loop questions; `pumpDialogs` (may be null) the pump's, with
  // `clock` (the session's) timing a delayed answer. All borrowed values must outlive the
  // answerer.
  ConsolePromptAnswerer(CPromptService& prompts, platform::UserInterface& ui, std::ostream& err,
                        std::string_view welcomeText, std::function<void()> beforeStart,
                        const ClosedLoopAnswers* closedLoop = nullptr,
                        const PumpDialogAnswers* pumpDialogs = nullptr,
                        platform::Clock* clock = nullptr);

  Outcome OnPromptChanged();
  // Prints the texts without a button placed since the last look; the end of a session calls
  // it for the texts of its last moments.
  void PrintPlacedInformation();
  // Presses the button of a delayed answer when its time has come and its question still
  // stands.
  void OnTurn();
  // Why the answerer gave up, or empty.
  const std::string& GiveUpReason() const { return giveUpReason_; }
  // With --yes the terms of usage are acknowledged in one line instead of their whole text,
  // which speaks of function keys and a help file the command line does not have.
  void AcknowledgeTermsInOneLine(bool brief) { briefTerms_ = brief; }
  // A replay prints the status texts of the prompt area itself, with their seconds, on
  // standard output; the answerer then leaves them out.
  void LeaveStatusTextsOut(bool leave) { leaveStatusTexts_ = leave; }

  static constexpr std::string_view kTermsAcknowledged =
      "Terms of usage accepted (--yes): Peloran is experimental research software, no medical "
      "device; the operator alone is responsible for the patient.";

 private:
  std::string ShownText() const;
  void PrintInformation(const std::string& text);
  Outcome AnswerQuestion(PromptId id, int button1, int button2, const std::string& text);
  Outcome AnswerFromOptions(const ClosedLoopAnswers::Answer& answer, const std::string& text);
  Outcome AnswerPumpDialog(const PumpDialogAnswers::Answer& answer, PromptId id,
                           const std::string& text);
  void Press(const ClosedLoopAnswers::Answer& answer);
  static platform::MessageButtons ButtonsOf(int button1, int button2);
  static std::string ChoicesText(int button1, int button2);

  CPromptService& prompts_;
  platform::UserInterface& ui_;
  std::ostream& err_;
  const std::string welcomeText_;
  const std::function<void()> beforeStart_;
  const ClosedLoopAnswers* const closedLoop_;
  const PumpDialogAnswers* const pumpDialogs_;
  platform::Clock* const clock_;
  // The delayed answer and the prompt it answers, with the tick count it is due at.
  std::optional<ClosedLoopAnswers::Answer> delayed_;
  PromptId delayedPrompt_ = PromptId::kUnnamed;
  std::uint32_t delayedDue_ = 0;
  std::string lastInformation_;
  std::uint64_t lastPlaced_ = 0;  // the number of the last placed prompt looked at
  std::string giveUpReason_;
  bool briefTerms_ = false;
  bool leaveStatusTexts_ = false;
};

}  // namespace cli
