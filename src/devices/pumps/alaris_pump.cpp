#include "devices/pumps/alaris_pump.h"

#include <algorithm>
#include <cmath>

#include "devices/pumps/pump_search.h"
#include "platform/clock.h"
#include "platform/prompt_codes.h"

using alaris::Command;

namespace {

constexpr std::size_t kReadChunk = 64;

}  // namespace

CAlarisPump::CAlarisPump(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                         SessionInterface* session, CPkModel* model, int port, int parity,
                         int rtsCts, int pumpId, int asciiComms)
    : CSerialPumpDriver(lines, ui, session, model),
      asciiComms_(asciiComms != 0),
      address_(static_cast<std::uint8_t>(pumpId & 0xFF)) {
  OpenPortByNumber(port, kBaud, parity, kDataBits, platform::kStopBitsOne, rtsCts);
}

CAlarisPump::~CAlarisPump() {
  shuttingDown_ = true;
  ShutDownDevice();
  ClosePort();
}

std::uint32_t CAlarisPump::Now() const {
  return session_.load()->GetClock().TickCountMs();
}

// --- Connection ---

int CAlarisPump::ConnectPump(SessionInterface& session, CPkModel& model) {
  if (!BeginConnection(session, model)) {
    return kAborted;
  }
  runState_ = alaris::kRunOnHold;
  titration_ = false;
  silent_ = false;
  return FinishConnection(RunConnection(session));
}

int CAlarisPump::RunConnection(SessionInterface& session) {
  if (ShowPrompt(PromptId::kPumpConnectionWarning, kConnectionWarning, prompt_type::kMessageOk) !=
          kDone ||
      ShowPrompt(PromptId::kPutNewSyringe, pump_search::kPutNewSyringe, prompt_type::kPromptOk) !=
          kDone) {
    return kAborted;
  }
  pump_search::ShowInformation(session, PromptId::kPumpInitialising, pump_search::kInitialising);
  const int found = pump_search::SearchPump(session, [this] {
    silent_ = false;
    return ReadStatus();
  });
  if (found != kDone) {
    return found;
  }
  pump_search::ShowInformation(session, PromptId::kPumpFound, pump_search::kFoundPleaseWait);
  ZeroDeviceTotal();
  return PurgePump_() == kAborted ? kAborted : kDone;
}

// --- Exchanges ---

std::optional<std::string> CAlarisPump::AlarisExchange(Command command, double value,
                                                       std::uint32_t timeout_ms) {
  if (GetErrorCode() == SerialError::kInvalidPort || session_.load() == nullptr) {
    return std::nullopt;
  }
  const std::string frame =
      alaris::BuildWireFrame(address_, alaris::CommandText(command, value), asciiComms_);
  PurgeInput();
  PurgeOutput();
  ClearLineErrors();
  if (WriteBytes(frame) != frame.size()) {
    SetExchangeResult(SerialError::kNoTransmission);
    return std::nullopt;
  }
  bool checksumWrong = false;
  std::optional<std::string> reply = ReceiveReply(timeout_ms, checksumWrong);
  if (reply) {
    SetExchangeResult(SerialError::kOk);
  } else if (GetLineErrors() != 0) {
    SetExchangeResult(SerialError::kCommunicationsError);
  } else {
    SetExchangeResult(checksumWrong ? SerialError::kChecksumError : SerialError::kNoResponse);
  }
  return reply;
}

// Collects bytes until a whole reply frame is there or the time is up. Bytes that cannot
// start a frame, and frames with a wrong CRC, are dropped one byte at a time, so that a frame
// behind them is still found.
std::optional<std::string> CAlarisPump::ReceiveReply(std::uint32_t timeout_ms,
                                                     bool& checksumWrong) {
  std::optional<std::string> reply;
  ReceiveFramed(timeout_ms, kReceivePoll_ms, kReadChunk, [&](std::string_view received) {
    alaris::ScanResult scan =
        asciiComms_ ? alaris::ScanHexFrame(received) : alaris::ScanFrame(received);
    if (scan.kind == alaris::ScanResult::Kind::kComplete) {
      reply = std::move(scan.text);
      return FrameVerdict::kComplete;
    }
    if (scan.kind == alaris::ScanResult::Kind::kNeedMore) {
      return FrameVerdict::kNeedMore;
    }
    checksumWrong = checksumWrong || scan.checksumWrong;
    return FrameVerdict::kInvalid;
  });
  return reply;
}

int CAlarisPump::Tries() const {
  return silent_ || shuttingDown_ ? 1 : kExchangeTries;
}

std::optional<std::string> CAlarisPump::AlarisQuery(Command command) {
  const int tries = Tries();
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::optional<std::string> reply = AlarisExchange(command, 0, kReplyTimeout_ms);
    if (reply) {
      silent_ = false;
      return reply;
    }
  }
  silent_ = true;
  return std::nullopt;
}

std::optional<std::string> CAlarisPump::AlarisCommand(Command command, double value) {
  const int tries = Tries();
  std::optional<std::string> last;
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::optional<std::string> reply = AlarisExchange(command, value, kReplyTimeout_ms);
    if (!reply) {
      continue;
    }
    silent_ = false;
    if (!alaris::IsRefused(*reply)) {
      return reply;
    }
    last = std::move(reply);
    RetakeAfterRefusal();
  }
  silent_ = !last.has_value();
  return last;
}

void CAlarisPump::RetakeAfterRefusal() {
  if (!AlarisExchange(Command::kTakeControl, 0, kRetakeTimeout_ms)) {
    AlarisExchange(Command::kTakeControl, 0, kRetakeTimeout_ms);
  }
}

// --- What the pump says ---

bool CAlarisPump::ReadStatus() {
  const std::optional<std::string> reply = AlarisQuery(Command::kReadStatus);
  if (!reply) {
    return false;
  }
  const alaris::StatusWords words = alaris::InterpretStatus(*reply);
  runState_ = words.runState;
  if (words.lowBattery) {
    SetPumpError(PumpError::kLowBattery);
  } else if (GetPumpError() == PumpError::kLowBattery) {
    SetPumpError(PumpError::kNone);
  }
  if (words.alarm) {
    SetPumpError(PumpError::kCheckAlarm);
  } else if (GetPumpError() == PumpError::kCheckAlarm) {
    SetPumpError(PumpError::kNone);
  }
  return true;
}

std::optional<double> CAlarisPump::ReadRunningRate() {
  if (!ReadStatus()) {
    return std::nullopt;
  }
  if (runState_ != alaris::kRunInfusing) {
    return 0.0;
  }
  const std::optional<std::string> reply = AlarisQuery(Command::kReadRate);
  if (!reply) {
    return std::nullopt;
  }
  return alaris::ParseNumber(*reply).value_or(0.0);
}

double CAlarisPump::GetVolume() {
  const std::optional<std::string> reply = AlarisQuery(Command::kReadVolume);
  if (!reply) {
    return -1.0;
  }
  return alaris::ParseNumber(*reply).value_or(-1.0);
}

bool CAlarisPump::IsNear(double reported_ml_h, double rate_ml_h) const {
  return reported_ml_h >= rate_ml_h * (1 - kRateTolerance) &&
         reported_ml_h <= rate_ml_h * (1 + kRateTolerance);
}

// --- Control ---

bool CAlarisPump::TakeControl() {
  return AlarisCommand(Command::kTakeControl).has_value();
}

bool CAlarisPump::ReleaseControl() {
  bool stopped = false;
  for (int round = 0; round < kConfirmRounds; ++round) {
    if (!ReadStatus()) {
      return false;
    }
    if (runState_ != alaris::kRunInfusing) {
      stopped = true;
      break;
    }
    if (!AlarisCommand(Command::kStop)) {
      return false;
    }
  }
  return AlarisCommand(Command::kMonitorOnly).has_value() && stopped;
}

bool CAlarisPump::StopInfusion() {
  for (int round = 0; round < kConfirmRounds; ++round) {
    const std::optional<std::string> reply = AlarisCommand(Command::kStop);
    if (!reply || !ReadStatus()) {
      return false;
    }
    if (alaris::IsAccepted(*reply) && runState_ != alaris::kRunInfusing) {
      if (runState_ == alaris::kRunOnHold && GetPumpError() == PumpError::kNoControlAckSyringe) {
        SetPumpError(PumpError::kNone);
      }
      return true;
    }
  }
  return false;
}

bool CAlarisPump::StopForNewRate() {
  for (int round = 0; round < kConfirmRounds; ++round) {
    if (!ReadStatus()) {
      return false;
    }
    const std::optional<std::string> reply = AlarisCommand(Command::kStop);
    if (!reply) {
      return false;
    }
    if (alaris::IsAccepted(*reply)) {
      return true;
    }
  }
  return false;
}

bool CAlarisPump::StartRate(double rate_ml_h) {
  if (titration_) {
    if (runState_ == alaris::kRunInfusing && !AlarisCommand(Command::kTitrate, rate_ml_h)) {
      return false;
    }
    const std::optional<double> running = ReadRunningRate();
    if (!running) {
      return false;
    }
    if (IsNear(*running, rate_ml_h)) {
      return true;
    }
  } else if (!StopForNewRate()) {
    return false;
  }
  return AlarisCommand(Command::kSetRate, rate_ml_h) && AlarisCommand(Command::kStart);
}

// A pump that did not start waits for the user to acknowledge its syringe.
void CAlarisPump::ConfirmInfusing() {
  if (!ReadStatus()) {
    return;
  }
  if (runState_ == alaris::kRunInfusing) {
    if (GetPumpError() == PumpError::kNoControlAckSyringe) {
      SetPumpError(PumpError::kNone);
    }
    return;
  }
  SetPumpError(PumpError::kNoControlAckSyringe);
  AlarisCommand(Command::kStart);
}

// --- Hooks of the skeleton ---

bool CAlarisPump::ReadDeviceTotal(double& total_ml) {
  return TakeVolumeReading(GetVolume(), total_ml);
}

float CAlarisPump::LimitRate(float rate_ml_h) const {
  const float limited = CSerialPumpDriver::LimitRate(rate_ml_h);
  return std::min(std::floor(limited * 10.0f + 0.5f) / 10.0f, MaxRate.load());
}

void CAlarisPump::WriteDeviceRate(double rate_ml_h) {
  bool answered = false;
  if (rate_ml_h == 0) {
    CurrentRate.store(0.0f);
    answered = StopInfusion();
  } else if (StartRate(rate_ml_h)) {
    ConfirmInfusing();
    answered = !silent_;
  }
  // Supervised at once after a write; a pump that did not answer is asked again only after
  // the interval, so that the work the control thread leaves for the line gets its turns.
  lastKeep_ = answered ? Now() - kSuperviseInterval_ms : Now();
}

void CAlarisPump::InternalWritePumpRateIfDifferent(double rate_ml_h) {
  if (!IsNear(writtenRate, rate_ml_h)) {
    WritePumpRate(rate_ml_h);
    return;
  }
  const std::optional<double> running = ReadRunningRate();
  if (running && !IsNear(*running, rate_ml_h)) {
    WritePumpRate(rate_ml_h);
  }
}

void CAlarisPump::KeepPumping_() {
  const std::uint32_t now = Now();
  // Unsigned: a tick count that went backwards gives a huge interval and supervises at once.
  if (platform::TickElapsedMs(lastKeep_, now) >= kSuperviseInterval_ms) {
    lastKeep_ = now;
    InternalWritePumpRateIfDifferent(writtenRate);
    if (silent_) {
      lastKeep_ = Now();
    }
  }
  // A pump that stopped runs nothing; one that supervision started again runs what was written.
  if (runState_ != alaris::kRunInfusing) {
    CurrentRate.store(0.0f);
  } else if (CurrentRate.load() == 0 && !StopRuleHolds()) {
    CurrentRate.store(static_cast<float>(writtenRate));
  }
}

void CAlarisPump::ZeroDeviceTotal() {
  TakeControl();
  AlarisCommand(Command::kClearVolume);
}

bool CAlarisPump::StopDevice() {
  return ReleaseControl();
}

// "No control. Check & Ack syringe NOW" is left out: the pump has not started, and holding the
// rate at 0 would stop it and clear that message at once, so the user would never be asked to
// acknowledge the syringe. With the rate kept, supervision asks the pump to start until it
// does, and the message stands until then.
bool CAlarisPump::StopRuleHolds() const {
  const std::int16_t status = GetPumpStatus();
  const std::int16_t error = GetPumpError();
  return (error != PumpError::kNone && error != PumpError::kNoControlAckSyringe) ||
         (status != PumpStatus::kOk && status != PumpStatus::kSyringeLow);
}

void CAlarisPump::ReleaseDeviceForPause() {
  ReleaseControl();
}

void CAlarisPump::RetakeDeviceAfterPause() {
  TakeControl();
}

// --- Syringe change ---

int CAlarisPump::WaitForAcknowledgedSyringe() {
  runState_ = alaris::kRunOnHold;
  AlarisCommand(Command::kStop);
  AlarisCommand(Command::kSetRate, kProbeRate_ml_h);
  SetPumpError(PumpError::kNoControlAckSyringe);
  SessionInterface* s = session_.load();
  for (;;) {
    AlarisCommand(Command::kStart);
    ReadStatus();
    if (runState_ == alaris::kRunInfusing) {
      break;
    }
    if (!s->IsRunning()) {
      return kAborted;
    }
    s->GetClock().SleepMs(kAcknowledgePoll_ms);
  }
  if (GetPumpError() == PumpError::kNoControlAckSyringe) {
    SetPumpError(PumpError::kNone);
  }
  return kDone;
}

int CAlarisPump::ProbeTitration() {
  AlarisCommand(Command::kStop);
  const std::optional<std::string> reply = AlarisCommand(Command::kTitrate, kProbeRate_ml_h);
  titration_ = reply && alaris::IsAccepted(*reply);
  if (titration_) {
    return kDone;
  }
  ReleaseControl();
  return ShowPrompt(PromptId::kAlarisNoTitration, kNoTitrationWarning, prompt_type::kMessageOk);
}

// The pump must run at 0.1 ml/h before it counts as ready: that needs the user to acknowledge
// the syringe on the pump. Then titration is probed and the line may be purged.
int CAlarisPump::RunPurgeDialogs() {
  ReleaseControl();
  if (ShowPrompt(PromptId::kPurgeDialog, pump_search::kPurgeDialogAcknowledge,
                 prompt_type::kPromptOk) != kDone ||
      WaitForAcknowledgedSyringe() != kDone || ProbeTitration() != kDone) {
    return kAborted;
  }
  MaxRate.store(kHighestRate_ml_h);
  ReleaseControl();
  if (PurgeLine(kPurgeRate_ml_h) == kAborted) {
    return kAborted;
  }
  AlarisCommand(Command::kClearVolume);
  ReleaseControl();
  return kDone;
}
