// The session start: from the command to the loop of the run mode.
#include <utility>

#include "platform/prompt_codes.h"
#include "session/peloran_doc.h"

namespace {

// A closed-loop start-up step that found the session not configured for it.
constexpr int kNotConfigured = -1;

bool IsReplayMode(std::uint32_t mode) {
  return mode == system_mode::kTrack || mode == system_mode::kCalculation;
}

bool IsLiveMode(std::uint32_t mode) {
  return mode == system_mode::kSimulation || mode == system_mode::kReal;
}

}  // namespace

int CPeloranDoc::StartSession(std::uint32_t requestedMode, std::optional<std::string> trackPath) {
  if ((GetSystemMode() & (system_mode::kStarting | system_mode::kRunning)) != 0 ||
      !(IsLiveMode(requestedMode) || IsReplayMode(requestedMode))) {
    return 1;
  }
  SetStateBits(system_mode::kStarting);
  requestedMode_.store(requestedMode);
  trackPath_ = std::move(trackPath);
  sessionClock_.StartTimer();
  StartThread(
      startThread_, [this] { return RunSessionStart(); }, platform::ThreadPriority::kNormal);
  return 1;
}

int CPeloranDoc::RunSessionStart() {
  const std::uint32_t mode = requestedMode_.load();
  if (IsReplayMode(mode)) {
    const int result = RunReplayFileSteps();
    if (result != kStarted) {
      return result;
    }
  }
  if (mode != system_mode::kTrack) {
    const int result = RunConfigurationSteps();
    if (result != kStarted) {
      return result;
    }
  }
  FinishConfiguration();
  if (IsLiveMode(mode)) {
    startupPollEnd_.Reset();
    StartThread(
        loopThread_, [this] { return RunStartupPoll(); }, platform::ThreadPriority::kNormal);
  }
  if (mode != system_mode::kTrack && (GetSystemMode() & system_mode::kClosedLoopCapable) != 0) {
    const int result = startup_.AdvanceInduction();
    if (result == kAborted || result == kNotConfigured) {
      return result;
    }
  }
  if (IsReplayMode(mode)) {
    sessionClock_.Start();
    SetStateBits(mode);
    TogglePause();
  } else {
    const int result = WaitForStartButton();
    if (result != kStarted) {
      return result;
    }
  }
  SetStateBits(system_mode::kRunning | mode);
  ClearStateBits(system_mode::kStarting);
  WaitForStartupPoll();
  StartModeLoop();
  if (!trackPath_) {
    PostViewCode(kViewRefreshAll);
  }
  PostViewCode(kViewTargetModeChanged);
  return kStarted;
}

int CPeloranDoc::Abandon(int result) {
  if (!trackPath_) {
    PostViewCode(kViewRefreshAll);
  }
  ClearStateBits(system_mode::kStarting);
  return result;
}

int CPeloranDoc::RunConfigurationSteps() {
  const int agreed = AgreeToTerms();
  if (agreed != kStarted) {
    return agreed;
  }
  const int configured = ConfigureFromDialog();
  if (configured != kStarted) {
    return configured;
  }
  ApplyConfiguration();
  return ConnectDevices();
}

int CPeloranDoc::AgreeToTerms() {
  const std::uint16_t shown =
      SetUserString(PromptId::kTermsOfUsage, kTermsOfUsage, prompt_type::kTerms, true, true);
  if (shown == prompt_result::kStopped) {
    return kAborted;
  }
  const bool agreed = shown == prompt_result::kShown && GetButton1Code() == prompt_button::kPressed;
  ReleaseUserString();
  return agreed ? kStarted : Abandon(kDeclined);
}

void CPeloranDoc::FinishConfiguration() {
  SetStateBits(system_mode::kConfigured);
}

int CPeloranDoc::WaitForStartButton() {
  if (SetUserString(PromptId::kPressStart, kPressStartText, prompt_type::kPromptStart, true,
                    true) == prompt_result::kStopped) {
    return kAborted;
  }
  ReleaseUserString();
  sessionClock_.Start();
  const platform::LocalDateTime now = clock_.LocalNow();
  {
    // The Bayes estimator may already be writing its part of the report.
    std::lock_guard lock(pkReportMutex_);
    model_.WriteStartTime(now.hour, now.minute, now.second, now.day, now.month, now.year);
  }
  if ((GetSystemMode() & system_mode::kClosedLoopCapable) != 0 &&
      startup_.ShowInductionMessage() == prompt_result::kStopped) {
    return kAborted;
  }
  return kStarted;
}

void CPeloranDoc::WaitForStartupPoll() {
  platform::WorkerThread* poll = nullptr;
  {
    std::lock_guard lock(threadMutex_);
    poll = loopThread_.get();
  }
  // The poll ends as soon as it sees the Running bit or the running flag at 0.
  startupPollEnd_.Set();
  if (poll != nullptr) {
    poll->Join(platform::kInfinite);
  }
}

void CPeloranDoc::StartModeLoop() {
  if (!IsRunning()) {
    return;
  }
  switch (requestedMode_.load()) {
    case system_mode::kReal:
      StartThread(
          loopThread_, [this] { return RunMainLoop(); }, platform::ThreadPriority::kNormal);
      StartStepWatch();
      break;
    case system_mode::kSimulation:
      StartThread(
          loopThread_, [this] { return RunMainLoop(); }, platform::ThreadPriority::kLowest);
      StartStepWatch();
      break;
    case system_mode::kTrack:
      StartThread(
          loopThread_, [this] { return replay_.Run(false); }, platform::ThreadPriority::kLowest);
      break;
    case system_mode::kCalculation:
      StartThread(
          loopThread_, [this] { return replay_.Run(true); }, platform::ThreadPriority::kLowest);
      break;
    default:
      break;
  }
}

// The watch sleeps until a step would become overdue, so it runs beside every live session, on
// a virtual clock too, without a turn of its own while the steps come in time.
void CPeloranDoc::StartStepWatch() {
  StartThread(
      stepWatchThread_, [this] { return sessionClock_.RunStepWatch(); },
      platform::ThreadPriority::kNormal);
}
