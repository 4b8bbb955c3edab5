// The session's prompt service: the one way in which worker threads and device drivers tell
// the anaesthetist something or ask a question. SetUserString places a text with up to two
// buttons, or a value entry, into the session view and, when asked to, waits for the answer
// or for the session's stop event. A one-count semaphore, the prompt channel, keeps it to one
// prompt per session at a time: a caller that got kShown from a prompt that holds the channel
// reads the answer and then calls ReleaseUserString before its next prompt.
//
// The service is embedded in the session document. The view reads the texts and codes after
// view code 8 and answers through AnswerButton1 / AnswerButton2. A view that must see every
// text, not only the one standing when it looks (the console prints each status text), reads
// the journal of placed prompts: two texts placed before the view looks are both in it.
//
// Threads:
// - SetUserString and ReleaseUserString: worker threads only. SetUserString blocks (on the
//   channel, on the answer) and must never run on the user-interface thread that answers it.
// - GetButton1Code, GetButton2Code, GetEnteredValue: any thread (the asking worker reads the
//   answer with them).
// - GetPromptId, GetMessageText, GetPromptText, GetValueEntryMode, GetMinimum, GetMaximum,
//   ButtonCaption: any thread; the view calls them on the user-interface thread after view code 8.
// - AnswerButton1, AnswerButton2: the user-interface thread (a refused value shows a message
//   box through the user interface); tests may call them from any thread.
// - PlacedSince: any thread.
// - Reset and SetUserInterface: the document, while none of its worker threads runs.
// Texts, codes and the value entry are guarded by a lock of the service's own, which is never
// held while a view code is posted or a message box is shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/prompt_codes.h"
#include "platform/semaphore.h"
#include "platform/user_interface.h"
#include "platform/view_codes.h"

// Caption codes of the two prompt buttons. While a prompt is shown the button codes hold one
// of the captions; after the answer they hold kPressed for the pressed button and kNotPressed
// for the other. Codes below kFirstCaption hide the button.
namespace prompt_button {
inline constexpr int kNotPressed = 0;
inline constexpr int kPressed = 1;
inline constexpr int kFirstCaption = 2;
inline constexpr int kOk = 2;
inline constexpr int kStop = 3;
inline constexpr int kStart = 4;
inline constexpr int kYes = 5;
inline constexpr int kNo = 6;
inline constexpr int kCancel = 7;
inline constexpr int kRetry = 8;
inline constexpr int kIAgree = 10;
inline constexpr int kSkip = 11;
}  // namespace prompt_button

// A prompt as it was placed, numbered in the order of placing from 1.
struct PlacedPrompt {
  std::uint64_t number = 0;
  std::int32_t second = 0;  // the session second it was placed at
  PromptId id = PromptId::kUnnamed;
  bool inPromptArea = false;  // else in the message area
  std::string text;
  int button1Code = prompt_button::kNotPressed;
  int button2Code = prompt_button::kNotPressed;
};

class CPromptService {
 public:
  // Whole seconds of session time, for the internal-check texts.
  using RelativeTimeSource = std::function<std::int32_t()>;
  // Appends text to the session's error file.
  using ErrorTextSink = std::function<void(std::string_view)>;

  // The view code that tells the view to show the prompt area anew.
  static constexpr int kPromptViewCode = view_code::kPrompt;
  // How long a call that does not wait for the channel tries to get it.
  static constexpr std::uint32_t kChannelTryMs = 150;
  // Value-entry mode while a type-14 prompt asks for a number.
  static constexpr int kValueEntryMode = 9;
  // Failed waits in one call after which the call gives up and answers kStopped.
  static constexpr int kMaxWaitFailures = 3;
  // Placed prompts the journal keeps; a reader further behind learns how many it missed.
  static constexpr std::size_t kJournalLength = 256;

  // `stopEvent` is the document's manual-reset stop event; it must outlive the service.
  // `userInterface` may be null (nothing is then posted or shown).
  CPromptService(platform::Event& stopEvent, platform::UserInterface* userInterface,
                 RelativeTimeSource relativeTime, ErrorTextSink writeErrorText);
  virtual ~CPromptService() = default;

  CPromptService(const CPromptService&) = delete;
  CPromptService& operator=(const CPromptService&) = delete;

  // Places `text` as prompt `type` (0..17), recording `id` as the prompt shown, and answers
  // prompt_result::kShown, kStopped or kChannelBusy (session/session_interface.h). `minimum`,
  // `maximum` and `value` are used by type 14 only. An unknown type shows its text in the message
  // area without buttons and frees the channel, so that nobody waits on a question that cannot be
  // answered.
  std::uint16_t SetUserString(PromptId id, std::string_view text, int type, bool waitForChannel,
                              bool waitForAnswer, double minimum = 0.0, double maximum = 0.0,
                              double value = 0.0);
  // Frees the prompt channel; harmless when it is free already.
  void ReleaseUserString();

  int GetButton1Code() const;
  int GetButton2Code() const;
  // The value of a value entry: the initial value while it is shown, the user's after OK.
  double GetEnteredValue() const;

  // The prompt shown last, until it is answered or the service is reset (kUnnamed then). A
  // text without buttons stays the shown prompt until the next one is placed.
  PromptId GetPromptId() const;
  std::string GetMessageText() const;
  std::string GetPromptText() const;
  // kValueEntryMode while a value is asked, else 0.
  int GetValueEntryMode() const;
  double GetMinimum() const;
  double GetMaximum() const;
  // The prompts with a text placed after number `after` (0: all that are kept), oldest first;
  // `missed` is set to how many of them the journal no longer keeps.
  std::vector<PlacedPrompt> PlacedSince(std::uint64_t after, std::uint64_t& missed) const;

  // "Ok", "Stop", ... for a caption code; empty for codes that hide the button or name no
  // caption.
  static std::string_view ButtonCaption(int code);

  // The view's first prompt button. In value-entry mode the value (the stored one, a number,
  // or the text of the value field) must lie within minimum..maximum; otherwise, and for a text
  // that is no number, "Please enter a value between %5.1f and %5.1f" (minimum + 0.1 and
  // maximum) is shown and the prompt stays. False when the prompt stays or button 1 is hidden.
  bool AnswerButton1();
  bool AnswerButton1(double value);
  bool AnswerButton1(std::string_view enteredText);
  // The view's second prompt button. False when it is hidden.
  bool AnswerButton2();

  // The document's reset: frees the channel, resets the answer event, clears texts, codes and
  // the value entry, and sets the message text to `welcomeText`.
  void Reset(std::string_view welcomeText);
  void SetUserInterface(platform::UserInterface* userInterface);

 protected:
  // The wait of both waiting steps: the index of the signalled object, platform::kWaitTimeout,
  // or anything else for a failed wait. Tests replace it to make waits fail.
  virtual int WaitForAnyOf(std::span<platform::Waitable* const> objects, std::uint32_t timeoutMs);

 private:
  // How a step ended; after TakeChannel, kShown means the channel is the caller's.
  enum class Step { kShown, kStopped, kChannelBusy, kWaitFailed };
  // Where the value checked by button 1 comes from.
  enum class ValueSource { kStored, kGiven, kNotANumber };

  Step TakeChannel(bool waitForChannel);
  Step PlacePromptAndWait(PromptId id, std::string_view text, int type, bool waitForAnswer,
                          double minimum, double maximum, double value);
  void PlacePrompt(PromptId id, std::string_view text, int type, double minimum, double maximum,
                   double value);
  Step WaitForAnswer();
  void ReportWaitFailure(const char* format, int errorNumber);
  bool PressButton1(ValueSource source, double value);
  void ShowValueRangeWarning(double minimum, double maximum);
  void EndPromptLocked(int pressedButton);
  void ClearPromptLocked();
  void JournalLocked(std::string_view text, std::int32_t second, bool inPromptArea);
  void PostPromptViewCode();
  platform::UserInterface* CurrentUserInterface() const;

  platform::Event& stopEvent_;
  platform::Event answerEvent_{true, false};
  platform::Semaphore channel_{1, 1};
  std::atomic<platform::UserInterface*> userInterface_;
  const RelativeTimeSource relativeTime_;
  const ErrorTextSink writeErrorText_;

  mutable std::mutex mutex_;
  PromptId promptId_ = PromptId::kUnnamed;
  std::string messageText_;
  std::string promptText_;
  int button1Code_ = prompt_button::kNotPressed;
  int button2Code_ = prompt_button::kNotPressed;
  int valueEntryMode_ = 0;
  double enteredValue_ = 0.0;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  // The last kJournalLength placed prompts, oldest first, and the number of the newest.
  std::deque<PlacedPrompt> journal_;
  std::uint64_t placedCount_ = 0;
};
