#include "session/prompt_service.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "devices/session_interface.h"
#include "platform/prompt_codes.h"
#include "platform/text_format.h"

namespace {

using namespace prompt_button;

enum class TextArea { kNone, kMessage, kPrompt };

// What happens after the prompt has been placed: wait for the answer when asked to, free the
// channel at once (texts without buttons), or return at once keeping the channel (a Stop
// button the caller watches while it works).
enum class Ending { kWait, kReleaseChannel, kKeepChannel };

struct PromptLayout {
  TextArea area;
  int button1;
  int button2;
  Ending ending;
  bool valueEntry;
};

constexpr std::array<PromptLayout, prompt_type::kCount> kLayouts = {{
    {TextArea::kPrompt, kNotPressed, kNotPressed, Ending::kReleaseChannel, false},   // 0
    {TextArea::kMessage, kOk, kNotPressed, Ending::kWait, false},                    // 1
    {TextArea::kMessage, kYes, kNo, Ending::kWait, false},                           // 2
    {TextArea::kMessage, kOk, kCancel, Ending::kWait, false},                        // 3
    {TextArea::kMessage, kRetry, kCancel, Ending::kWait, false},                     // 4
    {TextArea::kMessage, kStop, kNotPressed, Ending::kKeepChannel, false},           // 5
    {TextArea::kMessage, kStart, kNotPressed, Ending::kWait, false},                 // 6
    {TextArea::kPrompt, kOk, kNotPressed, Ending::kWait, false},                     // 7
    {TextArea::kPrompt, kYes, kNo, Ending::kWait, false},                            // 8
    {TextArea::kPrompt, kOk, kCancel, Ending::kWait, false},                         // 9
    {TextArea::kNone, kNotPressed, kNotPressed, Ending::kWait, false},               // 10
    {TextArea::kPrompt, kRetry, kCancel, Ending::kWait, false},                      // 11
    {TextArea::kPrompt, kStop, kNotPressed, Ending::kWait, false},                   // 12
    {TextArea::kPrompt, kStart, kNotPressed, Ending::kWait, false},                  // 13
    {TextArea::kPrompt, kOk, kNotPressed, Ending::kWait, true},                      // 14
    {TextArea::kMessage, kNotPressed, kNotPressed, Ending::kReleaseChannel, false},  // 15
    {TextArea::kMessage, kIAgree, kNo, Ending::kWait, false},                        // 16
    {TextArea::kPrompt, kSkip, kNotPressed, Ending::kWait, false},                   // 17
}};

// A type outside the table: shown like type 15, so that no caller waits for an answer that no
// button can give.
constexpr PromptLayout kUnknownTypeLayout = kLayouts[prompt_type::kMessageLine];

const PromptLayout& LayoutOf(int type) {
  if (type < 0 || type >= static_cast<int>(kLayouts.size())) {
    return kUnknownTypeLayout;
  }
  return kLayouts[static_cast<std::size_t>(type)];
}

constexpr const char* kChannelWaitCheckFormat =
    "Rel. Time  %ld. Internal check nr. I%d in SetUserString. No problem. Please write down the "
    "circumstances, the number and continue. \n";
constexpr const char* kAnswerWaitCheckFormat =
    "Rel. Time  %ld. Internal check nr. U%d in SetUserString. No problem. Please write down the "
    "circumstances, the number and continue. \n";
constexpr const char* kValueRangeFormat = "Please enter a value between %5.1f and %5.1f";

// The number in the text of the value field: blanks around it are allowed, anything else that
// is not part of a finite number makes it no number.
std::optional<double> ParseEnteredNumber(std::string_view text) {
  text = text_format::Trimmed(text, " \t\r\n");
  if (text.empty()) {
    return std::nullopt;
  }
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
    text.remove_prefix(1);
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

CPromptService::CPromptService(platform::Event& stopEvent, platform::UserInterface* userInterface,
                               RelativeTimeSource relativeTime, ErrorTextSink writeErrorText)
    : stopEvent_(stopEvent),
      userInterface_(userInterface),
      relativeTime_(std::move(relativeTime)),
      writeErrorText_(std::move(writeErrorText)) {}

std::uint16_t CPromptService::SetUserString(PromptId id, std::string_view text, int type,
                                            bool waitForChannel, bool waitForAnswer, double minimum,
                                            double maximum, double value) {
  // A failed wait is reported and the prompt is tried again; should the system keep failing,
  // the caller is told to end, as when the session closes, rather than looping for ever.
  for (int failures = 0; failures < kMaxWaitFailures; ++failures) {
    Step step = TakeChannel(waitForChannel);
    if (step == Step::kShown) {
      step = PlacePromptAndWait(id, text, type, waitForAnswer, minimum, maximum, value);
    }
    switch (step) {
      case Step::kShown:
        return prompt_result::kShown;
      case Step::kStopped:
        return prompt_result::kStopped;
      case Step::kChannelBusy:
        return prompt_result::kChannelBusy;
      case Step::kWaitFailed:
        break;
    }
  }
  return prompt_result::kStopped;
}

void CPromptService::ReleaseUserString() {
  channel_.Release();
}

int CPromptService::GetButton1Code() const {
  std::lock_guard lock(mutex_);
  return button1Code_;
}

int CPromptService::GetButton2Code() const {
  std::lock_guard lock(mutex_);
  return button2Code_;
}

double CPromptService::GetEnteredValue() const {
  std::lock_guard lock(mutex_);
  return enteredValue_;
}

PromptId CPromptService::GetPromptId() const {
  std::lock_guard lock(mutex_);
  return promptId_;
}

std::string CPromptService::GetMessageText() const {
  std::lock_guard lock(mutex_);
  return messageText_;
}

std::string CPromptService::GetPromptText() const {
  std::lock_guard lock(mutex_);
  return promptText_;
}

int CPromptService::GetValueEntryMode() const {
  std::lock_guard lock(mutex_);
  return valueEntryMode_;
}

double CPromptService::GetMinimum() const {
  std::lock_guard lock(mutex_);
  return minimum_;
}

double CPromptService::GetMaximum() const {
  std::lock_guard lock(mutex_);
  return maximum_;
}

std::string_view CPromptService::ButtonCaption(int code) {
  switch (code) {
    case kOk:
      return "Ok";
    case kStop:
      return "Stop";
    case kStart:
      return "Start";
    case kYes:
      return "Yes";
    case kNo:
      return "No";
    case kCancel:
      return "Cancel";
    case kRetry:
      return "Retry";
    case kIAgree:
      return "I agree";
    case kSkip:
      return "Skip";
    default:
      return {};
  }
}

bool CPromptService::AnswerButton1() {
  return PressButton1(ValueSource::kStored, 0.0);
}

bool CPromptService::AnswerButton1(double value) {
  return PressButton1(ValueSource::kGiven, value);
}

bool CPromptService::AnswerButton1(std::string_view enteredText) {
  const std::optional<double> number = ParseEnteredNumber(enteredText);
  return number ? PressButton1(ValueSource::kGiven, *number)
                : PressButton1(ValueSource::kNotANumber, 0.0);
}

bool CPromptService::AnswerButton2() {
  std::lock_guard lock(mutex_);
  if (button2Code_ < kFirstCaption) {
    return false;
  }
  EndPromptLocked(2);
  return true;
}

void CPromptService::Reset(std::string_view welcomeText) {
  {
    std::lock_guard lock(mutex_);
    answerEvent_.Reset();
    ClearPromptLocked();
    messageText_ = welcomeText;
  }
  channel_.Release();
}

void CPromptService::SetUserInterface(platform::UserInterface* userInterface) {
  userInterface_.store(userInterface);
}

int CPromptService::WaitForAnyOf(std::span<platform::Waitable* const> objects,
                                 std::uint32_t timeoutMs) {
  return platform::WaitForAny(objects, timeoutMs);
}

CPromptService::Step CPromptService::TakeChannel(bool waitForChannel) {
  // The stop event comes first: when the session closes, it wins over a free channel.
  platform::Waitable* const objects[] = {&stopEvent_, &channel_};
  const int signalled = WaitForAnyOf(objects, waitForChannel ? platform::kInfinite : kChannelTryMs);
  const int errorNumber = errno;
  if (signalled == 0) {
    return Step::kStopped;
  }
  if (signalled == 1) {
    return Step::kShown;
  }
  if (signalled == platform::kWaitTimeout && !waitForChannel) {
    return Step::kChannelBusy;
  }
  // The channel was not taken, so it is not released here: it may belong to another prompt.
  ReportWaitFailure(kChannelWaitCheckFormat, errorNumber);
  return Step::kWaitFailed;
}

CPromptService::Step CPromptService::PlacePromptAndWait(PromptId id, std::string_view text,
                                                        int type, bool waitForAnswer,
                                                        double minimum, double maximum,
                                                        double value) {
  PlacePrompt(id, text, type, minimum, maximum, value);
  switch (LayoutOf(type).ending) {
    case Ending::kReleaseChannel:
      channel_.Release();
      PostPromptViewCode();
      return Step::kShown;
    case Ending::kKeepChannel:
      PostPromptViewCode();
      return Step::kShown;
    case Ending::kWait:
      break;
  }
  PostPromptViewCode();
  return waitForAnswer ? WaitForAnswer() : Step::kShown;
}

// The answer event is reset under the same lock under which a button press sets it, so a late
// press on the previous prompt cannot answer this one.
void CPromptService::PlacePrompt(PromptId id, std::string_view text, int type, double minimum,
                                 double maximum, double value) {
  const PromptLayout& layout = LayoutOf(type);
  const std::int32_t second = relativeTime_ ? relativeTime_() : 0;
  std::lock_guard lock(mutex_);
  answerEvent_.Reset();
  ClearPromptLocked();
  promptId_ = id;
  if (layout.area == TextArea::kMessage) {
    messageText_ = text;
  } else if (layout.area == TextArea::kPrompt) {
    promptText_ = text;
  }
  button1Code_ = layout.button1;
  button2Code_ = layout.button2;
  if (layout.valueEntry) {
    minimum_ = minimum;
    maximum_ = maximum;
    enteredValue_ = value;
    valueEntryMode_ = kValueEntryMode;
  }
  if (layout.area != TextArea::kNone) {
    JournalLocked(text, second, layout.area == TextArea::kPrompt);
  }
}

void CPromptService::JournalLocked(std::string_view text, std::int32_t second, bool inPromptArea) {
  if (journal_.size() == kJournalLength) {
    journal_.pop_front();
  }
  journal_.push_back({++placedCount_, second, promptId_, inPromptArea, std::string(text),
                      button1Code_, button2Code_});
}

std::vector<PlacedPrompt> CPromptService::PlacedSince(std::uint64_t after,
                                                      std::uint64_t& missed) const {
  std::lock_guard lock(mutex_);
  std::vector<PlacedPrompt> placed;
  missed = 0;
  if (after >= placedCount_) {
    return placed;
  }
  const std::uint64_t oldestKept = journal_.empty() ? placedCount_ + 1 : journal_.front().number;
  missed = oldestKept > after + 1 ? oldestKept - after - 1 : 0;
  for (const PlacedPrompt& prompt : journal_) {
    if (prompt.number > after) {
      placed.push_back(prompt);
    }
  }
  return placed;
}

CPromptService::Step CPromptService::WaitForAnswer() {
  platform::Waitable* const objects[] = {&stopEvent_, &answerEvent_};
  const int signalled = WaitForAnyOf(objects, platform::kInfinite);
  const int errorNumber = errno;
  if (signalled == 1) {
    return Step::kShown;
  }
  if (signalled != 0) {
    ReportWaitFailure(kAnswerWaitCheckFormat, errorNumber);
  }
  channel_.Release();
  return signalled == 0 ? Step::kStopped : Step::kWaitFailed;
}

void CPromptService::ReportWaitFailure(const char* format, int errorNumber) {
  const long now = relativeTime_ ? static_cast<long>(relativeTime_()) : 0L;
  const std::string text = text_format::Format(format, now, errorNumber);
  if (platform::UserInterface* ui = CurrentUserInterface()) {
    ui->ShowMessage(text, platform::MessageIcon::kStop, platform::MessageButtons::kOk);
  }
  if (writeErrorText_) {
    writeErrorText_(text);
  }
}

bool CPromptService::PressButton1(ValueSource source, double value) {
  std::unique_lock lock(mutex_);
  if (button1Code_ < kFirstCaption) {
    return false;
  }
  if (valueEntryMode_ == kValueEntryMode) {
    const double candidate = source == ValueSource::kStored ? enteredValue_ : value;
    const bool inRange =
        source != ValueSource::kNotANumber && candidate >= minimum_ && candidate <= maximum_;
    if (!inRange) {
      const double minimum = minimum_;
      const double maximum = maximum_;
      lock.unlock();
      ShowValueRangeWarning(minimum, maximum);
      return false;
    }
    enteredValue_ = candidate;
  }
  EndPromptLocked(1);
  return true;
}

// The message has always shown the lower bound raised by 0.1; users know it that way.
void CPromptService::ShowValueRangeWarning(double minimum, double maximum) {
  char text[128];
  std::snprintf(text, sizeof text, kValueRangeFormat, minimum + 0.1, maximum);
  if (platform::UserInterface* ui = CurrentUserInterface()) {
    platform::ShowWarning(*ui, text);
  }
}

void CPromptService::EndPromptLocked(int pressedButton) {
  promptId_ = PromptId::kUnnamed;
  messageText_.clear();
  promptText_.clear();
  button1Code_ = pressedButton == 1 ? kPressed : kNotPressed;
  button2Code_ = pressedButton == 2 ? kPressed : kNotPressed;
  valueEntryMode_ = 0;
  answerEvent_.Set();
}

void CPromptService::ClearPromptLocked() {
  promptId_ = PromptId::kUnnamed;
  messageText_.clear();
  promptText_.clear();
  button1Code_ = kNotPressed;
  button2Code_ = kNotPressed;
  valueEntryMode_ = 0;
}

void CPromptService::PostPromptViewCode() {
  if (platform::UserInterface* ui = CurrentUserInterface()) {
    ui->PostViewCode(kPromptViewCode);
  }
}

platform::UserInterface* CPromptService::CurrentUserInterface() const {
  return userInterface_.load();
}
