// A session for driver, infusion-step and controller tests: every value a driver reads is
// settable, everything it writes is recorded, and its prompts go through a real
// CPromptService that a scripted user answers.
//
// The scripted user: queue answers before the code under test runs. Whenever a prompt with a
// button appears (view code 8), the front answer is used if the prompt's id is its `prompt`
// (kUnnamed: any prompt); prompts that it does not fit stay unanswered and keep the answer for
// later. The press happens on the asking thread while the prompt is placed, so
// nothing sleeps and nothing races. An answer with `afterMs` is the user taking that long: a
// waiting prompt moves the virtual clock on by it and is answered at once; a prompt that does
// not wait (a Stop button the driver polls) is answered by the first GetButton1Code,
// GetButton2Code or GetEnteredValue once that much virtual time has passed. A value refused by
// the range check leaves the prompt open for the next queued answer.
//
// A waiting prompt that no queued answer fits would block the test for ever; instead the
// session is closed (as if the user shut the window: SetUserString answers 0xFFF2) and the
// prompt is listed in UnansweredPrompts(). SetStopWhenUnanswered(false) leaves such prompts
// waiting for a test that answers them from another thread through Prompt().
//
// Relative time follows the virtual clock: SetRelativeTime(t) makes it t now, and every second
// slept on GetClock() adds one.
//
// Threads: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "closedloop/numerical_error_host.h"
#include "devices/session_interface.h"
#include "platform/event.h"
#include "platform/recording_user_interface.h"
#include "platform/virtual_clock.h"
#include "session/prompt_service.h"

namespace testing_support {

struct UserAnswer {
  enum class Action { kButton1, kButton2, kValue, kText, kCloseSession };

  Action action = Action::kButton1;
  double value = 0.0;                    // kValue: the number entered before OK
  std::string text;                      // kText: what is typed into the value field before OK
  PromptId prompt = PromptId::kUnnamed;  // the answer waits for this prompt (kUnnamed: any)
  std::uint32_t afterMs = 0;             // virtual time the user takes to answer
};

// One SetUserString call as the code under test made it.
struct PromptCall {
  PromptId id = PromptId::kUnnamed;
  std::string text;
  int type = 0;
  bool waitForChannel = false;
  bool waitForAnswer = false;
  double minimum = 0.0;
  double maximum = 0.0;
  double value = 0.0;
  std::uint16_t result = 0;
};

struct DisplayConcentrations {
  float plasma = 0.0f;
  float effectSite = 0.0f;
};

class FakeSession : public SessionInterface, public NumericalErrorHost {
 public:
  FakeSession();
  ~FakeSession() override;

  // --- The scripted user. `prompt` and `afterMs` as in UserAnswer.
  void QueueAnswer(UserAnswer answer);
  void QueueButton1(PromptId prompt = PromptId::kUnnamed, std::uint32_t afterMs = 0);
  void QueueButton2(PromptId prompt = PromptId::kUnnamed, std::uint32_t afterMs = 0);
  void QueueValue(double value, PromptId prompt = PromptId::kUnnamed, std::uint32_t afterMs = 0);
  void QueueText(std::string text, PromptId prompt = PromptId::kUnnamed, std::uint32_t afterMs = 0);
  // The user closes the session window while the prompt is shown.
  void QueueClose(PromptId prompt = PromptId::kUnnamed, std::uint32_t afterMs = 0);
  std::size_t PendingAnswers() const;
  void SetStopWhenUnanswered(bool stop);
  std::vector<std::string> UnansweredPrompts() const;

  // --- Settings of the session.
  void SetRelativeTime(std::int32_t seconds);
  void SetSystemMode(std::uint32_t mode) { systemMode_ = mode; }
  void SetRunning(bool running) { running_ = running; }
  void SetInfusionRateUnits(std::int32_t units) { infusionRateUnits_ = units; }
  void SetBolusDoseUnits(std::int32_t units) { bolusDoseUnits_ = units; }
  void SetTargetConcentration(float target) { targetConcentration_ = target; }
  void SetTimeIncrement(std::int16_t seconds) { timeIncrement_ = seconds; }
  void SetPumpType(int type) { pumpType_ = type; }
  void SetSyringeType(int type) { syringeType_ = type; }
  void SetRecordedBolusToGo(float bolus) { recordedBolusToGo_ = bolus; }
  void SetRecordedVolume(float volume_ml) { recordedVolume_ = volume_ml; }
  // Closing the session: running flag 0 and the stop event set.
  void Stop();

  // --- What the code under test did.
  platform::VirtualClock& Clock() { return clock_; }
  platform::RecordingUserInterface& Ui() { return ui_; }
  CPromptService& Prompt() { return prompt_; }
  platform::Event& StopEvent() { return stopEvent_; }
  std::vector<PromptCall> Prompts() const;
  std::string ErrorText() const;
  // View codes of the driver and of the prompt service (8) in the order posted.
  std::vector<int> ViewCodes() const { return ui_.ViewCodes(); }
  std::vector<std::int32_t> StoreDataTimes() const;
  std::vector<std::int32_t> SampleTimes() const;
  std::vector<DisplayConcentrations> Concentrations() const;

  // --- SessionInterface.
  std::int32_t GetRelativeTime() const override;
  void WriteErrorText(std::string_view text) override;
  platform::UserInterface* GetUserInterface() override { return &ui_; }
  void ReportModelWarning(std::string_view text) override { platform::ShowWarning(ui_, text); }
  // --- NumericalErrorHost: the minimisers' reports, shown as the session shows them.
  void ReportNumericalError(std::string_view message) override {
    platform::ShowWarning(ui_, message);
  }
  int GetPumpType() const override { return pumpType_; }
  int GetSyringeType() const override { return syringeType_; }
  platform::Clock& GetClock() override { return clock_; }
  std::uint32_t GetSystemMode() const override { return systemMode_; }
  bool IsRunning() const override { return running_; }
  std::int32_t GetInfusionRateUnits() const override { return infusionRateUnits_; }
  std::int32_t GetBolusDoseUnits() const override { return bolusDoseUnits_; }
  std::uint16_t SetUserString(PromptId id, std::string_view text, int type, bool waitForChannel,
                              bool waitForAnswer, double minimum = 0.0, double maximum = 0.0,
                              double value = 0.0) override;
  void ReleaseUserString() override { prompt_.ReleaseUserString(); }
  int GetButton1Code() const override;
  int GetButton2Code() const override;
  double GetEnteredValue() const override;
  float GetTargetConcentration() const override { return targetConcentration_; }
  void SetDisplayConcentrations(float plasma, float effectSite) override;
  std::int16_t GetTimeIncrement() const override { return timeIncrement_; }
  void StoreData(std::int32_t now) override;
  void TakeSample(std::int32_t now) override;
  void PostViewCode(int code) override { ui_.PostViewCode(code); }
  float GetRecordedBolusToGo() const override { return recordedBolusToGo_; }
  float GetRecordedVolume() const override { return recordedVolume_; }

 private:
  class PromptView;

  void OnPromptShown();
  void StopIfUnanswered();
  void AnswerDuePrompt() const;
  bool TryQueuedAnswers(bool promptWaits);
  bool Apply(const UserAnswer& answer);
  bool FitsShownPromptLocked(const UserAnswer& answer, bool promptWaits) const;
  bool PromptAsks() const;
  bool CallerWaits() const;

  platform::VirtualClock clock_;
  const std::int64_t startWallSeconds_;
  platform::RecordingUserInterface ui_;
  std::unique_ptr<PromptView> promptView_;
  platform::Event stopEvent_{true, false};
  CPromptService prompt_;

  std::atomic<std::int32_t> relativeTimeOffset_{0};
  std::atomic<std::uint32_t> systemMode_{0};
  std::atomic<bool> running_{true};
  std::atomic<std::int32_t> infusionRateUnits_{0};
  std::atomic<std::int32_t> bolusDoseUnits_{0};
  std::atomic<float> targetConcentration_{0.0f};
  std::atomic<std::int16_t> timeIncrement_{10};
  std::atomic<int> pumpType_{0};
  std::atomic<int> syringeType_{0};
  std::atomic<float> recordedBolusToGo_{0.0f};
  std::atomic<float> recordedVolume_{0.0f};

  mutable std::mutex recordMutex_;
  std::vector<PromptCall> prompts_;
  std::string errorText_;
  std::vector<std::int32_t> storeDataTimes_;
  std::vector<std::int32_t> sampleTimes_;
  std::vector<DisplayConcentrations> concentrations_;

  // The scripted user's state. Never held while the prompt service is called.
  mutable std::mutex userMutex_;
  std::deque<UserAnswer> answers_;
  std::map<std::thread::id, bool> answerWaits_;
  std::vector<std::string> unanswered_;
  bool stopWhenUnanswered_ = true;
  bool promptOpen_ = false;
  PromptId shownPromptId_ = PromptId::kUnnamed;
  std::string shownMessageText_;
  std::string shownPromptText_;
  std::uint32_t promptShownTick_ = 0;
};

}  // namespace testing_support
