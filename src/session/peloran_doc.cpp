#include "session/peloran_doc.h"

#include <cstdio>
#include <utility>

#include "platform/lockstep.h"
#include "platform/waitable.h"

namespace {

// How long the closer waits for a thread between two calls of the message pump.
constexpr std::uint32_t kCloseWaitMs = 10;
// How long a closing session waits for the file writer to write what is queued; a write that
// takes longer is a stalled disk, and the session closes without it.
constexpr std::uint32_t kFileDrainMs = 5000;

}  // namespace

CPeloranDoc::CPeloranDoc(platform::Clock& clock, platform::UserInterface& ui,
                         platform::SettingsStore& settings, platform::SerialLineProvider* lines,
                         ConfigurationDialog& dialog, ProgramHelp& help, MonitorFactory* monitors,
                         ProcessServices* services)
    : clock_(clock),
      ui_(ui),
      settings_(settings),
      lines_(lines),
      dialog_(dialog),
      help_(help),
      monitorFactory_(monitors != nullptr ? monitors : &ownMonitors_),
      services_(services != nullptr ? *services : ownServices_),
      prompt_(
          stopEvent_, &ui, [this] { return GetRelativeTime(); },
          [this](std::string_view text) { WriteErrorText(text); }),
      fileWarnings_(&ui),
      dataFile_(dataFileLock_, &fileWarnings_),
      errorLog_(&fileWarnings_),
      model_(&fileWarnings_) {
  dataFile_.SetWriter(&fileWriter_, &clock_);
  errorLog_.SetWriter(&fileWriter_, &clock_);
  ResetSession();
  WatchForStalledThreads();
}

CPeloranDoc::~CPeloranDoc() {
  StopSession();
  DeleteThreads();
  if (platform::Lockstep* lockstep = clock_.GetLockstep()) {
    lockstep->SetStallReport({}, platform::Lockstep::kDefaultStallThresholdMs);
  }
}

// A session thread that computes for ever without waiting would freeze virtual time, and with
// it the whole session, without a word: the error file says which thread it is.
void CPeloranDoc::WatchForStalledThreads() {
  platform::Lockstep* lockstep = clock_.GetLockstep();
  if (lockstep == nullptr) {
    return;
  }
  lockstep->SetStallReport(
      [this](std::string_view thread, std::uint32_t realMs) {
        char text[240];
        std::snprintf(text, sizeof text,
                      "Session time stands still: the thread \"%.*s\" has run for %u s without "
                      "waiting. Time %ld\n",
                      static_cast<int>(thread.size()), thread.data(), realMs / 1000u,
                      static_cast<long>(GetRelativeTime()));
        WriteErrorText(text);
      },
      stallThresholdMs_);
}

void CPeloranDoc::SetStallThresholdMs(std::uint32_t thresholdMs) {
  stallThresholdMs_ = thresholdMs;
  WatchForStalledThreads();
}

// --- State word.

void CPeloranDoc::ApplyRecordedSystemMode(std::uint32_t recorded) {
  std::uint32_t mode = systemMode_.load();
  while (!systemMode_.compare_exchange_weak(
      mode, (recorded & ~system_mode::kRunModeMask) | (mode & system_mode::kRunModeMask))) {
  }
}

void CPeloranDoc::ReplaceTargetModeBits(std::uint32_t mode) {
  // A failed exchange reloads `word`, so each retry merges the mode into the newest state and
  // loses no bit that another thread set meanwhile. Bits of `mode` outside the mask are dropped.
  std::uint32_t word = systemMode_.load();
  const std::uint32_t bits = mode & system_mode::kTargetMode;
  while (!systemMode_.compare_exchange_weak(word, (word & ~system_mode::kTargetMode) | bits)) {
  }
}

// --- Reset.

void CPeloranDoc::ResetSession() {
  // A reset of a document whose session still runs closes that session first.
  if (AnyThreadRunning()) {
    StopSession();
  }
  // Ended threads stay in their slots to hold their exit codes. Emptying the slots here makes the
  // start and loop results read as absent until the next session.
  DeleteThreads();
  ResetFields();
  ResetDevices();
  sampleHistory_.Clear();
  // StopSession leaves this event set. It may be cleared only once the threads are gone, or one
  // still waiting on it could miss the stop.
  stopEvent_.Reset();
  prompt_.Reset(kWelcomeText);
}

void CPeloranDoc::ResetFields() {
  running_.store(1);
  loggedDataFileFailing_ = false;
  shownDataFileFailing_ = false;
  closing_.store(0);
  systemMode_.store(0);
  requestedMode_.store(0);
  trackPath_.reset();
  ResetTiming();
  trackVersion_.store(-1.0f);
  {
    std::lock_guard lock(statusMutex_);
    statusText_ = "OK";
    statusIndex_ = -1;
    statusCounter_ = 0;
    deviceCodes_.fill(0);
  }
  alarmSound_.store(1);
  plasma_.store(0.0f);
  effectSite_.store(0.0f);
  paused_.store(0);
  fast_.store(0);
  syringeChange_.store(0);
  target_.store(0.0f);
  ResetClosedLoopFields();
  infusionRateUnits_.store(0);
  bolusDoseUnits_.store(0);
  {
    std::lock_guard lock(textMutex_);
    baseFileName_.clear();
    operatorName_.clear();
  }
}

void CPeloranDoc::ResetDevices() {
  devices_.ResetPumps();
  model_.SetDocument(this);
  // The queued lines go to the files before they close; a writer stuck in a write keeps them
  // open, as closing a file under a write that has not returned would wait for it.
  const bool written = fileWriter_.Drain(kFileDrainMs);
  devices_.ResetMonitors();
  replay_.Reset();
  if (written) {
    dataFile_.Close();
    errorLog_.Close();
  }
  dataFileLock_.Release();
}

void CPeloranDoc::ResetTiming() {
  sessionClock_.Reset();
  storeInterval_.store(kDefaultStoreInterval);
  timeIncrement_.store(kDefaultTimeIncrement);
  nextStoreTime_.store(0);
  lastProcessedSecond_.store(-1);
  pauseTime_.store(0);
}

void CPeloranDoc::ResetClosedLoopFields() {
  for (std::size_t i = 0; i < kClosedLoopTableSize; ++i) {
    closedLoopTargets_[i].store(kDefaultClosedLoopTarget);
  }
  estimationMask_.store(kDefaultEstimationMask);
  tables_.variableMask = 0;
  SetBayesSwitch(0);
  closedLoopWanted_.store(false);
  ResetClosedLoopStartup();
}

// --- Session clock.

std::int32_t CPeloranDoc::GetRelativeTime() const {
  return sessionClock_.GetRelativeTime();
}

void CPeloranDoc::RequestRecalculation() {
  sessionClock_.RunLocked([this] { GetPump().SetForceInfuse(1); });
}

bool CPeloranDoc::TellPumpStepLate(std::int32_t lateSeconds, std::int32_t now) {
  return GetPump().OnControlStepLate(lateSeconds, now);
}

std::int32_t CPeloranDoc::FastStep(std::int32_t now, std::int32_t nextInfusionTime,
                                   std::int32_t timeIncrement) {
  // At now 100 with an increment of 10, an infusion due at 107 gives a step of 7. One due at 115
  // is out of reach and one at 95 is past, so both give 10; one due at 100 gives 0.
  if (nextInfusionTime >= now && now + timeIncrement >= nextInfusionTime) {
    return nextInfusionTime - now;
  }
  return timeIncrement;
}

// --- Threads.

void CPeloranDoc::StartThread(std::unique_ptr<platform::WorkerThread>& slot,
                              platform::WorkerThread::Procedure procedure,
                              platform::ThreadPriority priority) {
  std::unique_ptr<platform::WorkerThread> previous;
  {
    std::lock_guard lock(threadMutex_);
    previous = std::move(slot);
  }
  previous.reset();
  // On the real clock a Simulation or replay loop runs at the lowest priority, so that a
  // rehearsal on the bedside machine never takes the processor from a Real session or the
  // window. In a lockstep one thread runs at a time whatever the priorities; a lowered one
  // would only let a busy neighbour process slow the run down.
  if (clock_.GetLockstep() != nullptr) {
    priority = platform::ThreadPriority::kNormal;
  }
  auto thread = std::make_unique<platform::WorkerThread>(std::move(procedure), priority, &clock_,
                                                         ThreadName(slot));
  platform::WorkerThread* started = thread.get();
  {
    std::lock_guard lock(threadMutex_);
    slot = std::move(thread);
  }
  started->Start();
}

std::string CPeloranDoc::ThreadName(const std::unique_ptr<platform::WorkerThread>& slot) const {
  if (&slot == &startThread_) {
    return "session start";
  }
  if (&slot == &loopThread_) {
    return "control loop";
  }
  if (&slot == &toggleThread_) {
    return "closed-loop toggle";
  }
  if (&slot == &syringeThread_) {
    return "syringe change";
  }
  if (&slot == &stepWatchThread_) {
    return "step watch";
  }
  return "estimator";
}

bool CPeloranDoc::IsThreadRunning(const std::unique_ptr<platform::WorkerThread>& slot) const {
  std::lock_guard lock(threadMutex_);
  return slot && slot->IsRunning();
}

void CPeloranDoc::WaitForThread(const std::unique_ptr<platform::WorkerThread>& slot,
                                const std::function<void()>& processPendingEvents) const {
  // Waits in short slices so that the caller's message pump keeps running between them. The join
  // is made without threadMutex_, which leaves the other slots readable meanwhile. An empty slot
  // ends the wait at once.
  while (IsThreadRunning(slot)) {
    if (processPendingEvents) {
      processPendingEvents();
    }
    platform::WorkerThread* thread = nullptr;
    {
      std::lock_guard lock(threadMutex_);
      thread = slot.get();
    }
    if (thread != nullptr) {
      thread->Join(kCloseWaitMs);
    }
  }
}

void CPeloranDoc::DeleteThreads() {
  std::unique_ptr<platform::WorkerThread> threads[6];
  {
    std::lock_guard lock(threadMutex_);
    threads[0] = std::move(startThread_);
    threads[1] = std::move(toggleThread_);
    threads[2] = std::move(loopThread_);
    threads[3] = std::move(syringeThread_);
    threads[4] = std::move(estimatorThread_);
    threads[5] = std::move(stepWatchThread_);
  }
  for (auto& thread : threads) {
    thread.reset();
  }
}

bool CPeloranDoc::StopSession(const std::function<void()>& processPendingEvents) {
  int notClosing = 0;
  if (!closing_.compare_exchange_strong(notClosing, 1)) {
    return false;
  }
  if (running_.exchange(0) == 1) {
    stopEvent_.Set();
    // The start thread first: once it has ended nothing else starts the loop thread.
    WaitForThread(startThread_, processPendingEvents);
    WaitForThread(toggleThread_, processPendingEvents);
    WaitForThread(loopThread_, processPendingEvents);
    WaitForThread(syringeThread_, processPendingEvents);
    // The estimators watch the running flag and end on their own within about a second.
    WaitForThread(estimatorThread_, processPendingEvents);
    WaitForThread(stepWatchThread_, processPendingEvents);
  }
  // The files hold every line of the session once the close returns.
  fileWriter_.Drain(kFileDrainMs);
  sessionClock_.StopTimer();
  closing_.store(0);
  return true;
}

bool CPeloranDoc::AnyThreadRunning() const {
  return IsThreadRunning(startThread_) || IsThreadRunning(toggleThread_) ||
         IsThreadRunning(loopThread_) || IsThreadRunning(syringeThread_) ||
         IsThreadRunning(estimatorThread_) || IsThreadRunning(stepWatchThread_);
}

std::optional<int> CPeloranDoc::GetSessionStartResult() const {
  std::lock_guard lock(threadMutex_);
  return startThread_ ? startThread_->ExitCode() : std::nullopt;
}

bool CPeloranDoc::JoinSessionStart(std::uint32_t timeoutMs) {
  platform::WorkerThread* thread = nullptr;
  {
    std::lock_guard lock(threadMutex_);
    thread = startThread_.get();
  }
  // False also when there is no start thread, so it does not by itself mean a timeout.
  return thread != nullptr && thread->Join(timeoutMs);
}

std::optional<int> CPeloranDoc::GetLoopResult() const {
  std::lock_guard lock(threadMutex_);
  return loopThread_ ? loopThread_->ExitCode() : std::nullopt;
}

// --- Plain accessors.

float CPeloranDoc::GetClosedLoopTarget(std::size_t index) const {
  // Valid indexes are 0 to 10. Beyond them the getters give 0 and the setter does nothing.
  return index < kClosedLoopTableSize ? closedLoopTargets_[index].load() : 0.0f;
}

void CPeloranDoc::SetClosedLoopTarget(std::size_t index, float value) {
  if (index < kClosedLoopTableSize) {
    closedLoopTargets_[index].store(value);
  }
}

std::string CPeloranDoc::GetBaseFileName() const {
  std::lock_guard lock(textMutex_);
  return baseFileName_;
}

std::string CPeloranDoc::GetOperatorName() const {
  std::lock_guard lock(textMutex_);
  return operatorName_;
}

std::string CPeloranDoc::GetStatusText() const {
  std::lock_guard lock(statusMutex_);
  return statusText_;
}

std::array<std::int16_t, CPeloranDoc::kDeviceCount> CPeloranDoc::GetDeviceCodes() const {
  std::lock_guard lock(statusMutex_);
  return deviceCodes_;
}

int CPeloranDoc::GetStatusIndex() const {
  std::lock_guard lock(statusMutex_);
  return statusIndex_;
}

void CPeloranDoc::ShowDeviceStatus(std::size_t device) {
  constexpr std::array<std::string_view, kDeviceCount> kClickTexts = {"Pump OK", "Datex OK",
                                                                      "Aspect OK", "Anemon OK"};
  if (device >= kDeviceCount) {
    return;
  }
  const std::uint32_t mode = system_mode::RunMode(GetSystemMode());
  std::int16_t code = 0;
  std::string text(kClickTexts[device]);
  if (mode == system_mode::kReal) {
    code = device == 0 ? GetPump().GetStatus(text) : GetMonitorStatus(device, text);
  }
  {
    std::lock_guard lock(statusMutex_);
    deviceCodes_[device] = code;
    statusIndex_ = static_cast<int>(device);
    statusText_ = text.substr(0, kStatusTextLength);
  }
  ui_.UpdateViews(kHintDeviceStatus);
}

void CPeloranDoc::SetDisplayConcentrations(float plasma, float effectSite) {
  plasma_.store(plasma);
  effectSite_.store(effectSite);
}

std::uint16_t CPeloranDoc::SetUserString(PromptId id, std::string_view text, int type,
                                         bool waitForChannel, bool waitForAnswer, double minimum,
                                         double maximum, double value) {
  return prompt_.SetUserString(id, text, type, waitForChannel, waitForAnswer, minimum, maximum,
                               value);
}

void CPeloranDoc::SetBayesSwitch(std::int32_t on) {
  // Both copies are written here and must stay in step: the table field is a plain integer, while
  // bayesOn_ is atomic for readers on other threads.
  tables_.bayesSwitch = on;
  bayesOn_.store(on != 0);
}

void CPeloranDoc::SetStoreInterval(std::int32_t seconds) {
  const std::int32_t increment = timeIncrement_.load();
  // With an increment of 10, a request for 0 becomes 1, 4 stays 4 and 25 becomes 10. The limit is
  // the increment at the time of the call.
  storeInterval_.store(seconds < 1 ? 1 : (seconds > increment ? increment : seconds));
}
