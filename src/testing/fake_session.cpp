#include "testing/fake_session.h"

#include <utility>

#include "platform/forwarding_user_interface.h"
#include "platform/prompt_codes.h"

namespace testing_support {

namespace {

constexpr std::int64_t kStartWallSeconds = 1'000'000'000;

UserAnswer MakeAnswer(UserAnswer::Action action, PromptId prompt, std::uint32_t afterMs) {
  UserAnswer answer;
  answer.action = action;
  answer.prompt = prompt;
  answer.afterMs = afterMs;
  return answer;
}

}  // namespace

// The user interface the prompt service talks to: it records like the session's own and lets
// the scripted user look at every prompt as it appears.
class FakeSession::PromptView final : public platform::ForwardingUserInterface {
 public:
  explicit PromptView(FakeSession& session)
      : ForwardingUserInterface(session.ui_), session_(session) {}

  void PostViewCode(int code) override {
    ForwardingUserInterface::PostViewCode(code);
    if (code == CPromptService::kPromptViewCode) {
      session_.OnPromptShown();
    }
  }

 private:
  FakeSession& session_;
};

FakeSession::FakeSession()
    : clock_(kStartWallSeconds),
      startWallSeconds_(clock_.WallSeconds()),
      promptView_(std::make_unique<PromptView>(*this)),
      prompt_(
          stopEvent_, promptView_.get(), [this] { return GetRelativeTime(); },
          [this](std::string_view text) { WriteErrorText(text); }) {}

FakeSession::~FakeSession() = default;

void FakeSession::QueueAnswer(UserAnswer answer) {
  std::lock_guard lock(userMutex_);
  answers_.push_back(std::move(answer));
}

void FakeSession::QueueButton1(PromptId prompt, std::uint32_t afterMs) {
  QueueAnswer(MakeAnswer(UserAnswer::Action::kButton1, prompt, afterMs));
}

void FakeSession::QueueButton2(PromptId prompt, std::uint32_t afterMs) {
  QueueAnswer(MakeAnswer(UserAnswer::Action::kButton2, prompt, afterMs));
}

void FakeSession::QueueValue(double value, PromptId prompt, std::uint32_t afterMs) {
  UserAnswer answer = MakeAnswer(UserAnswer::Action::kValue, prompt, afterMs);
  answer.value = value;
  QueueAnswer(std::move(answer));
}

void FakeSession::QueueText(std::string text, PromptId prompt, std::uint32_t afterMs) {
  UserAnswer answer = MakeAnswer(UserAnswer::Action::kText, prompt, afterMs);
  answer.text = std::move(text);
  QueueAnswer(std::move(answer));
}

void FakeSession::QueueClose(PromptId prompt, std::uint32_t afterMs) {
  QueueAnswer(MakeAnswer(UserAnswer::Action::kCloseSession, prompt, afterMs));
}

std::size_t FakeSession::PendingAnswers() const {
  std::lock_guard lock(userMutex_);
  return answers_.size();
}

void FakeSession::SetStopWhenUnanswered(bool stop) {
  std::lock_guard lock(userMutex_);
  stopWhenUnanswered_ = stop;
}

std::vector<std::string> FakeSession::UnansweredPrompts() const {
  std::lock_guard lock(userMutex_);
  return unanswered_;
}

void FakeSession::SetRelativeTime(std::int32_t seconds) {
  const auto elapsed = static_cast<std::int32_t>(clock_.WallSeconds() - startWallSeconds_);
  relativeTimeOffset_ = seconds - elapsed;
}

void FakeSession::Stop() {
  running_ = false;
  stopEvent_.Set();
}

std::vector<PromptCall> FakeSession::Prompts() const {
  std::lock_guard lock(recordMutex_);
  return prompts_;
}

std::string FakeSession::ErrorText() const {
  std::lock_guard lock(recordMutex_);
  return errorText_;
}

std::vector<std::int32_t> FakeSession::StoreDataTimes() const {
  std::lock_guard lock(recordMutex_);
  return storeDataTimes_;
}

std::vector<std::int32_t> FakeSession::SampleTimes() const {
  std::lock_guard lock(recordMutex_);
  return sampleTimes_;
}

std::vector<DisplayConcentrations> FakeSession::Concentrations() const {
  std::lock_guard lock(recordMutex_);
  return concentrations_;
}

std::int32_t FakeSession::GetRelativeTime() const {
  return relativeTimeOffset_ + static_cast<std::int32_t>(clock_.WallSeconds() - startWallSeconds_);
}

void FakeSession::WriteErrorText(std::string_view text) {
  std::lock_guard lock(recordMutex_);
  errorText_ += text;
}

std::uint16_t FakeSession::SetUserString(PromptId id, std::string_view text, int type,
                                         bool waitForChannel, bool waitForAnswer, double minimum,
                                         double maximum, double value) {
  std::size_t index = 0;
  {
    std::lock_guard lock(recordMutex_);
    index = prompts_.size();
    prompts_.push_back(
        {id, std::string(text), type, waitForChannel, waitForAnswer, minimum, maximum, value, 0});
  }
  {
    std::lock_guard lock(userMutex_);
    answerWaits_[std::this_thread::get_id()] = waitForAnswer && type != prompt_type::kMessageStop;
  }
  const std::uint16_t result =
      prompt_.SetUserString(id, text, type, waitForChannel, waitForAnswer, minimum, maximum, value);
  {
    std::lock_guard lock(userMutex_);
    answerWaits_.erase(std::this_thread::get_id());
  }
  std::lock_guard lock(recordMutex_);
  prompts_[index].result = result;
  return result;
}

int FakeSession::GetButton1Code() const {
  AnswerDuePrompt();
  return prompt_.GetButton1Code();
}

int FakeSession::GetButton2Code() const {
  AnswerDuePrompt();
  return prompt_.GetButton2Code();
}

double FakeSession::GetEnteredValue() const {
  AnswerDuePrompt();
  return prompt_.GetEnteredValue();
}

void FakeSession::SetDisplayConcentrations(float plasma, float effectSite) {
  std::lock_guard lock(recordMutex_);
  concentrations_.push_back({plasma, effectSite});
}

void FakeSession::StoreData(std::int32_t now) {
  std::lock_guard lock(recordMutex_);
  storeDataTimes_.push_back(now);
}

void FakeSession::TakeSample(std::int32_t now) {
  std::lock_guard lock(recordMutex_);
  sampleTimes_.push_back(now);
}

// Runs on the asking thread, inside SetUserString, right after the prompt was placed.
void FakeSession::OnPromptShown() {
  const bool asks = PromptAsks();
  const bool waits = CallerWaits();
  {
    std::lock_guard lock(userMutex_);
    promptOpen_ = asks;
    shownPromptId_ = prompt_.GetPromptId();
    shownMessageText_ = prompt_.GetMessageText();
    shownPromptText_ = prompt_.GetPromptText();
    promptShownTick_ = clock_.TickCountMs();
  }
  if (asks && !TryQueuedAnswers(waits) && waits) {
    StopIfUnanswered();
  }
}

void FakeSession::StopIfUnanswered() {
  {
    std::lock_guard lock(userMutex_);
    if (!stopWhenUnanswered_) {
      return;
    }
    unanswered_.push_back(shownMessageText_ + shownPromptText_);
  }
  Stop();
}

// The driver looks at the buttons of a prompt it does not wait for: a user who takes some time
// may have pressed by now. The session is never const in a test; only the interface is.
void FakeSession::AnswerDuePrompt() const {
  const_cast<FakeSession*>(this)->TryQueuedAnswers(false);
}

bool FakeSession::TryQueuedAnswers(bool promptWaits) {
  for (;;) {
    UserAnswer answer;
    {
      std::lock_guard lock(userMutex_);
      if (!promptOpen_ || answers_.empty() ||
          !FitsShownPromptLocked(answers_.front(), promptWaits)) {
        return false;
      }
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
    if (promptWaits) {
      clock_.Advance(answer.afterMs);
    }
    if (Apply(answer)) {
      std::lock_guard lock(userMutex_);
      promptOpen_ = false;
      return true;
    }
  }
}

bool FakeSession::Apply(const UserAnswer& answer) {
  switch (answer.action) {
    case UserAnswer::Action::kButton1:
      return prompt_.AnswerButton1();
    case UserAnswer::Action::kButton2:
      return prompt_.AnswerButton2();
    case UserAnswer::Action::kValue:
      return prompt_.AnswerButton1(answer.value);
    case UserAnswer::Action::kText:
      return prompt_.AnswerButton1(std::string_view(answer.text));
    case UserAnswer::Action::kCloseSession:
      Stop();
      return true;
  }
  return false;
}

bool FakeSession::FitsShownPromptLocked(const UserAnswer& answer, bool promptWaits) const {
  const bool fits = answer.prompt == PromptId::kUnnamed || answer.prompt == shownPromptId_;
  const bool due = promptWaits || platform::TickElapsedMs(promptShownTick_, clock_.TickCountMs()) >=
                                      answer.afterMs;
  return fits && due;
}

bool FakeSession::PromptAsks() const {
  return prompt_.GetButton1Code() >= prompt_button::kFirstCaption ||
         prompt_.GetButton2Code() >= prompt_button::kFirstCaption;
}

bool FakeSession::CallerWaits() const {
  std::lock_guard lock(userMutex_);
  const auto found = answerWaits_.find(std::this_thread::get_id());
  return found != answerWaits_.end() && found->second;
}

}  // namespace testing_support
