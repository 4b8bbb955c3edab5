#include "devices/pumps/serial_pump_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "platform/prompt_codes.h"

namespace {

constexpr int kButtonPressed = 1;

// Waits for `lock` in slices until it is taken (true) or `giveUp` says to stop waiting.
template <class GiveUp>
bool WaitForLock(platform::Semaphore& lock, std::uint32_t slice_ms, GiveUp giveUp) {
  for (;;) {
    if (lock.Wait(slice_ms)) {
      return true;
    }
    if (giveUp()) {
      return false;
    }
  }
}

}  // namespace

CSerialPumpDriver::CSerialPumpDriver(platform::SerialLineProvider* lines,
                                     platform::UserInterface* ui, SessionInterface* session,
                                     CPkModel* model)
    : CPumpDriver(lines, ui, session, model) {}

CSerialPumpDriver::~CSerialPumpDriver() {
  StopLineThread();
}

// --- Periodic operations (control thread) ---

double CSerialPumpDriver::ReadVolumeInfused(std::int32_t now) {
  if (GetPumpStatus() != PumpStatus::kNotInitialised) {
    HandToLine([now](LineWork& work) {
      work.read = true;
      work.readTime = now;
      return true;
    });
  }
  return GetVolumeInfused(now);
}

double CSerialPumpDriver::GetVolumeInfused(std::int32_t) {
  return totalVolume_.load();
}

void CSerialPumpDriver::SetInfusionRate(double rate_ml_h, std::int32_t) {
  if (GetPumpStatus() != PumpStatus::kNotInitialised) {
    const auto rate = static_cast<float>(rate_ml_h);
    HandToLine([rate](LineWork& work) {
      work.rate = true;
      work.rate_ml_h = rate;
      return true;
    });
  }
}

void CSerialPumpDriver::KeepPumping(std::int32_t) {
  const std::int16_t status = GetPumpStatus();
  if (status == PumpStatus::kPaused || status == PumpStatus::kNotInitialised) {
    return;
  }
  HandToLine([](LineWork& work) {
    work.keep = true;
    return true;
  });
}

std::int32_t CSerialPumpDriver::SafeUnwatchedSeconds() const {
  const SessionInterface* s = session_.load();
  const std::int32_t increment = s != nullptr ? s->GetTimeIncrement() : 0;
  return increment > 0 ? increment : 1;
}

// Called while the control thread is held up or just after: the stop must not wait behind
// the line's other work, and a rate left for the line but not yet written is never written.
bool CSerialPumpDriver::OnControlStepLate(std::int32_t lateSeconds, std::int32_t now) {
  SessionInterface* s = session_.load();
  // A paused, purging or unconnected pump is not running on a rate of the control step.
  if (s == nullptr || lateSeconds <= SafeUnwatchedSeconds() ||
      GetPumpStatus() >= PumpStatus::kPaused) {
    return false;
  }
  bool running = false;
  HandToLine([this, &running](LineWork& work) {
    running = rateOnDevice_.load() > 0.0 || (work.rate && work.rate_ml_h > 0.0f);
    if (running) {
      work.stop = true;
      work.rate = false;
    }
    return running;
  });
  if (!running) {
    return false;
  }
  char text[200];
  std::snprintf(text, sizeof text,
                "Pump stopped: the control step came %ld s late, longer than the pump may run "
                "unwatched (%ld s). Time %ld\n",
                static_cast<long>(lateSeconds), static_cast<long>(SafeUnwatchedSeconds()),
                static_cast<long>(now));
  WriteLog(text);
  SetForceInfuse(1);
  return true;
}

// --- The line thread ---

// Adds work for the line (under its lock, so `addWork` sees what is still waiting; it returns
// whether it added anything) and waits for it. Before the line thread runs (or when it could not
// be started) the caller serves the work itself, under the device lock, as the line would.
template <class AddWork>
void CSerialPumpDriver::HandToLine(AddWork addWork) {
  std::uint64_t ticket = 0;
  LineWork direct;
  {
    std::lock_guard lock(lineMutex_);
    if (lineThread_ != nullptr) {
      if (!addWork(pendingWork_)) {
        return;
      }
      ticket = ++postedTickets_;
      lineIdle_.Reset();
    } else if (!addWork(direct)) {
      return;
    }
  }
  if (ticket == 0) {
    if (deviceLock_.Wait(kPeriodicLockTimeout_ms)) {
      ServeLineWork(direct);
      deviceLock_.Release();
    }
    ShowPendingLossWarning();
    return;
  }
  lineWork_.Set();
  AwaitLine(ticket);
}

bool CSerialPumpDriver::IsServed(std::uint64_t ticket) {
  std::lock_guard lock(lineMutex_);
  return servedTickets_ >= ticket;
}

// At most 150 ms of session time (of real time on the real clock). A caller that takes no part
// in a virtual clock's lockstep has no session time to bound: it waits until it is served.
bool CSerialPumpDriver::AwaitLine(std::uint64_t ticket) {
  SessionInterface* s = session_.load();
  if (s == nullptr) {
    return IsServed(ticket);
  }
  platform::Clock& clock = s->GetClock();
  const bool outsideSessionTime =
      clock.GetLockstep() != nullptr && platform::CurrentLockstepBinding().participant == nullptr;
  if (!outsideSessionTime && lineBehind_.load()) {
    return IsServed(ticket);
  }
  const std::uint32_t start = clock.TickCountMs();
  for (;;) {
    if (IsServed(ticket)) {
      return true;
    }
    if (outsideSessionTime) {
      lineIdle_.Wait(platform::kInfinite);
      continue;
    }
    const std::uint32_t waited = platform::TickElapsedMs(start, clock.TickCountMs());
    if (waited >= kPeriodicLockTimeout_ms) {
      lineBehind_.store(true);
      return false;
    }
    lineIdle_.Wait(kPeriodicLockTimeout_ms - waited);
  }
}

void CSerialPumpDriver::ServeLineWork(const LineWork& work) {
  if (work.stop) {
    InternalSetInfusionRate(0.0f);
  }
  if (work.read) {
    ReadVolumeInfused_(work.readTime);
  }
  if (work.rate) {
    InternalSetInfusionRate(work.rate_ml_h);
  }
  const std::int16_t status = GetPumpStatus();
  if (work.keep && status != PumpStatus::kPaused && status != PumpStatus::kNotInitialised) {
    ReplaceUnknownPumpError();
    KeepPumping_();
  }
}

// Takes all waiting work at once; with none, the line is idle and has caught up.
bool CSerialPumpDriver::TakeLineWork(LineWork& work, std::uint64_t& ticket) {
  std::lock_guard lock(lineMutex_);
  if (lineStopping_ || !pendingWork_.Any()) {
    servedTickets_ = postedTickets_;
    pendingWork_ = LineWork{};
    lineBehind_.store(false);
    lineIdle_.Set();
    return false;
  }
  work = pendingWork_;
  pendingWork_ = LineWork{};
  ticket = postedTickets_;
  return true;
}

int CSerialPumpDriver::RunLine() {
  for (;;) {
    LineWork work;
    std::uint64_t ticket = 0;
    if (!TakeLineWork(work, ticket)) {
      {
        std::lock_guard lock(lineMutex_);
        if (lineStopping_) {
          return 0;
        }
      }
      lineWork_.Wait(platform::kInfinite);
      continue;
    }
    // A pause or a syringe change holds the device: the work is dropped, as a periodic
    // operation that finds the device busy does nothing.
    if (deviceLock_.Wait(kPeriodicLockTimeout_ms)) {
      ServeLineWork(work);
      deviceLock_.Release();
    }
    // Outside the lock: the user's acknowledgement must not hold up the device. It holds up
    // the line (the pump stands at 0 until the syringe is changed), never the control step.
    ShowPendingLossWarning();
    std::lock_guard lock(lineMutex_);
    servedTickets_ = ticket;
  }
}

void CSerialPumpDriver::StartLineThread() {
  SessionInterface* s = session_.load();
  std::lock_guard lock(lineMutex_);
  if (s == nullptr || lineThread_ != nullptr) {
    return;
  }
  lineStopping_ = false;
  auto thread = std::make_unique<platform::WorkerThread>(
      [this] { return RunLine(); }, platform::ThreadPriority::kNormal, &s->GetClock(), "pump line");
  if (thread->Start()) {
    lineThread_ = std::move(thread);
  }
}

// The line may be in the middle of an exchange with a pump that does not answer: the join
// waits for that exchange to end (the drivers give a closing session a single try).
void CSerialPumpDriver::StopLineThread() {
  std::unique_ptr<platform::WorkerThread> thread;
  {
    std::lock_guard lock(lineMutex_);
    lineStopping_ = true;
    thread = std::move(lineThread_);
  }
  if (thread == nullptr) {
    return;
  }
  lineWork_.Set();
  thread->Join(platform::kInfinite);
}

// --- Pause (user-interface thread) and syringe change (syringe-change thread) ---

std::int16_t CSerialPumpDriver::PausePump(std::int32_t pause, std::int32_t) {
  const std::int16_t status = GetPumpStatus();
  if (status > PumpStatus::kPaused) {
    return 0;
  }
  if (pause != 0) {
    if (status == PumpStatus::kPaused || !TakeDeviceLockForPause()) {
      return 0;
    }
    InternalSetInfusionRate(0.0f);
    ZeroVolumeTotal();
    if (GetPumpStatus() == PumpStatus::kVolumeDataLost) {
      // The zeroing read found the total gone back: the pump stays stopped in that state
      // until a syringe change, rather than in a pause that a resume would end.
      deviceLock_.Release();
      return 0;
    }
    ReleaseDeviceForPause();
    SetPumpStatus(PumpStatus::kPaused);
  } else if (status == PumpStatus::kPaused) {
    ReplaceUnknownPumpError();
    RetakeDeviceAfterPause();
    SetPumpStatus(PumpStatus::kOk);
    deviceLock_.Release();
  }
  return 0;
}

std::int16_t CSerialPumpDriver::ChangeSyringe() {
  if (GetPumpStatus() == PumpStatus::kNotInitialised) {
    return kDone;
  }
  if (!TakeDeviceLockForDialogs()) {
    return kAborted;
  }
  InternalSetInfusionRate(0.0f);
  int result = CheckDevice();
  if (result != kAborted) {
    result = PurgePump_();
  }
  deviceLock_.Release();
  return result == kAborted ? kAborted : kDone;
}

// --- Locking ---

bool CSerialPumpDriver::TakeDeviceLockForDialogs() {
  return WaitForLock(deviceLock_, kLockPollSlice_ms, [this] {
    const SessionInterface* s = session_.load();
    return s == nullptr || !s->IsRunning();
  });
}

// The interface thread must never wait for a lock that is held across dialogs it has to
// answer: it stops waiting once a syringe change has reached its dialogs (or the pump another
// state in which a pause does nothing) and rechecks the state once it has the lock.
bool CSerialPumpDriver::TakeDeviceLockForPause() {
  const bool taken = WaitForLock(deviceLock_, kLockPollSlice_ms, [this] {
    const SessionInterface* s = session_.load();
    return s == nullptr || !s->IsRunning() || GetPumpStatus() >= PumpStatus::kPaused;
  });
  if (taken && GetPumpStatus() >= PumpStatus::kPaused) {
    deviceLock_.Release();
    return false;
  }
  return taken;
}

bool CSerialPumpDriver::BeginConnection(SessionInterface& session, CPkModel& model) {
  InitPump(session, model);
  ResetVolumeBookkeeping();
  SetPumpError(PumpError::kNone);
  return TakeDeviceLockForDialogs();
}

void CSerialPumpDriver::EndConnection() {
  SetPumpStatus(PumpStatus::kOk);
  deviceLock_.Release();
  StartLineThread();
}

int CSerialPumpDriver::FinishConnection(int result) {
  if (result == kDone) {
    EndConnection();
  } else {
    ReleaseDeviceLock();
  }
  return result;
}

void CSerialPumpDriver::SetExchangeResult(int code) {
  if (GetErrorCode() == SerialError::kInvalidPort) {
    return;
  }
  ClearErrorBelow(SerialError::kInvalidPort);
  RaiseError(code);
}

bool CSerialPumpDriver::TakeVolumeReading(double reading_ml, double& total_ml) {
  if (reading_ml < 0) {
    return false;
  }
  total_ml = reading_ml;
  return true;
}

bool CSerialPumpDriver::IsVolumeDataLost(double reading_ml) const {
  return PriorReportedVolumeInfused > reading_ml;
}

void CSerialPumpDriver::ResetVolumeBookkeeping() {
  SyringeVolume = 0;
  AccumulatedVolume = 0;
  PriorReportedVolumeInfused = 0;
  writtenRate = 0;
  rateOnDevice_.store(0.0);
  lossWarningPending_.store(false);
  PublishTotal(0);
}

// --- Volume bookkeeping ---

double CSerialPumpDriver::ReadVolumeInfused_(std::int32_t now) {
  ReplaceUnknownPumpError();
  double reading = 0;
  if (ReadDeviceTotal(reading) && std::isfinite(reading)) {
    if (IsVolumeDataLost(reading)) {
      ReportLossOfVolumeData(now, reading);
    }
    PriorReportedVolumeInfused = ReportedVolumeAfterRead(reading);
    PublishTotal(now);
  }
  return AccumulatedVolume + PriorReportedVolumeInfused;
}

void CSerialPumpDriver::PublishTotal(std::int32_t now) {
  const double total = AccumulatedVolume + PriorReportedVolumeInfused;
  std::lock_guard lock(changeMutex);
  volumeAtChange = total;
  timeOfChange = now;
  totalVolume_.store(total);
}

void CSerialPumpDriver::ReportLossOfVolumeData(std::int32_t now, double reading_ml) {
  const bool alreadyReported = GetPumpStatus() == PumpStatus::kVolumeDataLost;
  SetPumpStatus(PumpStatus::kVolumeDataLost);
  char line[96];
  std::snprintf(line, sizeof line, "Volume infused data lost at time %ld\n",
                static_cast<long>(now));
  WriteLog(line);
  std::snprintf(line, sizeof line, "Reported volume infused: %16.8lf\n", reading_ml);
  WriteLog(line);
  std::snprintf(line, sizeof line, "PriorReportedVolumeInfused: %16.8lf\n",
                PriorReportedVolumeInfused);
  WriteLog(line);
  CurrentRate.store(0.0f);
  WritePumpRate(0);
  // A driver that finds the loss again at every read until the syringe change logs it each
  // time but asks the user once.
  if (!alreadyReported) {
    lossWarningPending_.store(true);
  }
}

int CSerialPumpDriver::ShowPendingLossWarning() {
  if (!lossWarningPending_.exchange(false)) {
    return kDone;
  }
  return ShowPrompt(PromptId::kVolumeInfusedLost, kVolumeLostWarning, prompt_type::kMessageOk);
}

// Paused or purging, the total has been moved already; before the connection has been made
// what the device counted belongs to no infusion of this session.
void CSerialPumpDriver::AccumulateDeviceTotal() {
  const std::int16_t status = GetPumpStatus();
  if (!IsRealMode() || status == PumpStatus::kPaused || status == PumpStatus::kPurgeDialogs ||
      status == PumpStatus::kNotInitialised) {
    return;
  }
  ReadVolumeInfused_(SessionTime());
  AccumulatedVolume += PriorReportedVolumeInfused;
  PriorReportedVolumeInfused = 0;
  PublishTotal(SessionTime());
}

// Outside Real mode nothing is zeroed: the device total would be lost from the bookkeeping.
void CSerialPumpDriver::ZeroVolumeTotal() {
  if (!IsRealMode()) {
    return;
  }
  AccumulateDeviceTotal();
  ReplaceUnknownPumpError();
  ZeroDeviceTotal();
}

// --- Rates ---

float CSerialPumpDriver::LimitRate(float rate_ml_h) const {
  if (!(rate_ml_h > 0)) {
    return 0.0f;
  }
  return std::min(rate_ml_h, MaxRate.load());
}

void CSerialPumpDriver::InternalSetInfusionRate(float rate_ml_h) {
  float rate = LimitRate(rate_ml_h);
  if (StopRuleHolds()) {
    rate = 0.0f;
  }
  CurrentRate.store(rate);
  ReplaceUnknownPumpError();
  InternalWritePumpRateIfDifferent(rate);
  KeepPumping_();
  ApplySyringeRules();
  // A syringe found empty just now stops at once, not one interval later.
  if (CurrentRate.load() != 0 && StopRuleHolds()) {
    CurrentRate.store(0.0f);
    InternalWritePumpRateIfDifferent(0);
  }
}

void CSerialPumpDriver::InternalWritePumpRateIfDifferent(double rate_ml_h) {
  if (rate_ml_h != writtenRate) {
    WritePumpRate(rate_ml_h);
  }
}

void CSerialPumpDriver::WritePumpRate(double rate_ml_h) {
  writtenRate = rate_ml_h;
  WriteDeviceRate(rate_ml_h);
  rateOnDevice_.store(writtenRate);
}

// "Low": less than one minute of infusion at the current rate is left in the syringe.
// "Empty": the syringe volume has been delivered since the device total was last zeroed.
void CSerialPumpDriver::ApplySyringeRules() {
  const std::int16_t status = GetPumpStatus();
  if (status != PumpStatus::kOk && status != PumpStatus::kSyringeLow &&
      status != PumpStatus::kSyringeEmpty) {
    return;
  }
  std::int16_t next = status;
  if (SyringeVolume - CurrentRate.load() * kLowSyringeHours < PriorReportedVolumeInfused) {
    next = PumpStatus::kSyringeLow;
  } else if (next == PumpStatus::kSyringeLow) {
    next = PumpStatus::kOk;
  }
  if (PriorReportedVolumeInfused >= SyringeVolume) {
    next = PumpStatus::kSyringeEmpty;
  }
  SetPumpStatus(next);
}

// --- Syringe change ---

int CSerialPumpDriver::PurgePump_() {
  if (!CanPurge()) {
    return kDone;
  }
  CurrentRate.store(0.0f);
  ReplaceUnknownPumpError();
  WritePumpRate(0);
  AccumulateDeviceTotal();
  if (ShowPendingLossWarning() == kAborted) {
    return kAborted;
  }
  SetPumpStatus(PumpStatus::kPurgeDialogs);
  ReplaceUnknownPumpError();
  ZeroDeviceTotal();
  if (RunPurgeDialogs() == kAborted) {
    return kAborted;
  }
  double volume = 0;
  if (AskNumber(PromptId::kSyringeVolume, kSyringeVolumeQuestion, kLowestSyringeVolume_ml,
                kHighestSyringeVolume_ml, 0, volume) != kDone) {
    return kAborted;
  }
  SyringeVolume = volume;
  ReplaceUnknownPumpError();
  ZeroDeviceTotal();
  PriorReportedVolumeInfused = 0;
  PublishTotal(SessionTime());
  SetPumpStatus(PumpStatus::kOk);
  return kDone;
}

int CSerialPumpDriver::PurgeLine(double rate_ml_h) {
  bool purge = false;
  if (AskYesNo(PromptId::kPurgeQuestion, kPurgeQuestion, purge) != kDone) {
    return kAborted;
  }
  SessionInterface* s = session_.load();
  if (!purge) {
    return kDone;
  }
  if (s == nullptr || s->SetUserString(PromptId::kPurging, kPurgingPrompt, prompt_type::kPromptStop,
                                       true, false) != prompt_result::kShown) {
    WritePumpRate(0);
    return kAborted;
  }
  WritePumpRate(rate_ml_h);
  while (s->GetButton1Code() != kButtonPressed) {
    if (!s->IsRunning()) {
      s->ReleaseUserString();
      WritePumpRate(0);
      return kAborted;
    }
    KeepPumping_();
    s->GetClock().SleepMs(kPurgePollInterval_ms);
  }
  s->ReleaseUserString();
  WritePumpRate(0);
  return kDone;
}

// --- Shutdown ---

// At destruction no other thread uses the pump any more; a pause still holds the lock on the
// interface thread's behalf, so a paused pump is stopped without taking it.
void CSerialPumpDriver::ShutDownDevice() {
  StopLineThread();
  const std::int16_t status = GetPumpStatus();
  const bool taken = status != PumpStatus::kPaused && deviceLock_.Wait(kShutdownLockWait_ms);
  if (status != PumpStatus::kNotInitialised) {
    for (int attempt = 0; attempt < kShutdownStopAttempts; ++attempt) {
      if (StopDevice()) {
        break;
      }
    }
  }
  if (taken) {
    deviceLock_.Release();
  }
}

std::int32_t CSerialPumpDriver::SessionTime() const {
  const SessionInterface* s = session_.load();
  return s != nullptr ? s->GetRelativeTime() : 0;
}
