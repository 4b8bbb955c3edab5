#include "devices/pumps/graseby_pump.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/prompt_codes.h"

using graseby::Command;
using graseby::ReplyKind;
using graseby::RunState;

namespace {

constexpr float kProbeStartMaxRate = 1200.0f;
constexpr double kFirstProbeRate = 800.1;
constexpr float kLowestMaxRate = 50.0f;

// One rung of the ladder that finds the pump's highest rate: when the probe above was refused,
// the limit becomes `maxRate` and the next probe asks `probe`.
struct Rung {
  float maxRate;
  double probe;
};
constexpr std::array<Rung, 4> kRateLadder = {{
    {800.0f, 400.1},
    {400.0f, 200.1},
    {200.0f, 100.1},
    {100.0f, 50.1},
}};

constexpr std::uint32_t kLineErrorFlags =
    platform::kLineErrorOverrun | platform::kLineErrorParity | platform::kLineErrorFraming;

// True once `interval_ms` has passed since `from`, or when the tick count went backwards.
bool IsDue(std::uint32_t from, std::uint32_t now, std::uint32_t interval_ms) {
  return !platform::TickReached(now, from) || platform::TickElapsedMs(from, now) >= interval_ms;
}

}  // namespace

CGrasebyPump::CGrasebyPump(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                           SessionInterface* session, CPkModel* model, int portNumber, int parity,
                           int rtsCts)
    : CSerialPumpDriver(lines, ui, session, model) {
  OpenPortByNumber(portNumber, kBaudRate, parity, kDataBits, platform::kStopBitsOne, rtsCts);
  lastCheck_ = Now() - kCheckInterval_ms;
}

CGrasebyPump::~CGrasebyPump() {
  ShutDownDevice();
  ClosePort();
}

// --- Time and session ---

platform::Clock* CGrasebyPump::SessionClock() const {
  SessionInterface* s = session_.load();
  return s != nullptr ? &s->GetClock() : nullptr;
}

std::uint32_t CGrasebyPump::Now() const {
  const platform::Clock* clock = SessionClock();
  return clock != nullptr ? clock->TickCountMs() : 0;
}

bool CGrasebyPump::SessionRuns() const {
  const SessionInterface* s = session_.load();
  return s != nullptr && s->IsRunning();
}

bool CGrasebyPump::HasAnyError() const {
  return GetErrorCode() != SerialError::kOk || GetPumpError() != PumpError::kNone;
}

// --- One exchange ---

int CGrasebyPump::Transceive(std::string_view frame, std::uint32_t timeout_ms) {
  PurgeInput();
  PurgeOutput();
  ClearLineErrors();
  replyLength_ = 0;
  if (WriteBytes(frame) != frame.size()) {
    return SerialError::kNoResponse;
  }
  return ReceiveReply(Now(), timeout_ms);
}

// Collects bytes until a reply frame is complete. Bytes before a "<" are noise; a reply that
// started but outgrows the buffer or never ends is a protocol error at once.
int CGrasebyPump::ReceiveReply(std::uint32_t sent, std::uint32_t timeout_ms) {
  platform::Clock* clock = SessionClock();
  for (;;) {
    const std::size_t got = ReadBytes(reply_.data() + replyLength_, reply_.size() - replyLength_);
    replyLength_ += got;
    for (;;) {
      const graseby::FrameScan scan = graseby::ScanReply({reply_.data(), replyLength_});
      if (scan.status == graseby::FrameStatus::kFrame) {
        replyLength_ = scan.length;
        return graseby::ReplyChecksumMatches({reply_.data(), replyLength_})
                   ? SerialError::kOk
                   : SerialError::kChecksumError;
      }
      if (scan.status == graseby::FrameStatus::kNeedMore) {
        break;
      }
      if (reply_[0] == static_cast<std::uint8_t>(graseby::kFrameStart)) {
        return SerialError::kStringProtocolError;
      }
      std::memmove(reply_.data(), reply_.data() + 1, replyLength_ - 1);
      --replyLength_;
    }
    if (got == 0) {
      if (clock == nullptr || IsDue(sent, clock->TickCountMs(), timeout_ms)) {
        return TimedOutResult();
      }
      clock->SleepMs(kIdleReadSleep_ms);
    }
  }
}

int CGrasebyPump::TimedOutResult() {
  replyLength_ = 0;
  return (GetLineErrors() & kLineErrorFlags) != 0 ? SerialError::kCommunicationsError
                                                  : SerialError::kNoResponse;
}

// --- Commands ---

std::optional<std::string> CGrasebyPump::SendCommand(Command command, double rate_ml_h) {
  if (GetErrorCode() == SerialError::kInvalidPort) {
    return std::nullopt;
  }
  ReplaceUnknownPumpError();
  const std::string frame = graseby::BuildFrame(command, rate_ml_h);
  // A pump that did not answer the last command, or a session that is closing, gets one try.
  const int attempts = silent_ || !SessionRuns() ? 1 : attemptsPerCommand_;
  bool protocolError = false;
  bool answered = false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const int result = Transceive(frame, replyTimeout_ms_);
    SetExchangeResult(result);
    protocolError = result == SerialError::kStringProtocolError;
    answered = result != SerialError::kNoResponse && result != SerialError::kCommunicationsError;
    if (result != SerialError::kOk) {
      continue;
    }
    const std::string_view body = graseby::ReplyBody({reply_.data(), replyLength_});
    const graseby::ReplyCheck check = graseby::CheckReply(body, command);
    if (check.kind == ReplyKind::kProtocolError) {
      protocolError = true;
      continue;
    }
    silent_ = false;
    if (check.kind == ReplyKind::kUnknownState) {
      SetPumpError(PumpError::kNoComputerControl);
      continue;
    }
    ApplyReply(command, check);
    return std::string(body);
  }
  if (protocolError) {
    SetExchangeResult(SerialError::kStringProtocolError);
  }
  silent_ = !answered;
  return std::nullopt;
}

void CGrasebyPump::ApplyReply(Command command, const graseby::ReplyCheck& check) {
  runState_ = check.state;
  lastAnswer_ = Now();
  ++validReplies_;
  if (command != Command::kTotal) {
    SetPumpError(PumpError::kNone);
  }
  switch (check.state) {
    case RunState::kAlarm:
      SetPumpError(PumpError::kCheckAlarm);
      running_ = false;
      break;
    case RunState::kInfusing:
      running_ = true;
      if (check.refused && (command == Command::kStop || command == Command::kChangeRate ||
                            command == Command::kCheckRate)) {
        SetPumpError(PumpError::kNoComputerControl);
      }
      break;
    case RunState::kStandby:
      running_ = false;
      if (check.refused && command == Command::kStart) {
        SetPumpError(PumpError::kReseatSyringe);
      }
      break;
  }
}

// --- Hooks of the skeleton ---

bool CGrasebyPump::ReadDeviceTotal(double& total_ml) {
  const std::optional<std::string> body = SendCommand(Command::kTotal);
  return body.has_value() && graseby::ParseTotal(*body, total_ml);
}

// CHGR, then STOP until the pump stands still, or STRT when it stands by. A pump that did not
// answer the CHGR is not sent the rest: supervision repeats the whole when it answers again.
void CGrasebyPump::WriteDeviceRate(double rate_ml_h) {
  SendCommand(Command::kChangeRate, rate_ml_h);
  if (!silent_) {
    if (rate_ml_h == 0) {
      RepeatStop();
    } else if (runState_ == RunState::kStandby) {
      SendCommand(Command::kStart);
    }
  }
  lastCheck_ = Now() - kCheckInterval_ms;
}

void CGrasebyPump::RepeatStop() {
  for (int stop = 0; stop < kStopRepeats && running_ && !silent_; ++stop) {
    SendCommand(Command::kStop);
  }
}

// Confirms the running rate once a second and restarts a pump that stopped. At rate 0, once a
// second: a pump that still runs is told again to stop (a pump on its keypad refuses, and would
// otherwise be asked on every turn of the loop); a pump whose error holds the rate at 0 is
// asked how it stands, so that the error ends once the user has cleared it on the pump and
// the next infusion step starts it again. A silent pump is asked less often.
void CGrasebyPump::KeepPumping_() {
  const std::uint32_t now = Now();
  if (!silent_ || IsDue(lastSilentProbe_, now, kSilentProbeInterval_ms)) {
    if (writtenRate != 0) {
      if (IsDue(lastCheck_, now, kCheckInterval_ms)) {
        CheckPumpRate();
      }
    } else if (IsDue(lastCheck_, now, kCheckInterval_ms)) {
      CheckStoppedPump();
    }
    lastSilentProbe_ = Now();
  }
  if (!running_) {
    CurrentRate.store(0.0f);
  }
}

void CGrasebyPump::CheckStoppedPump() {
  if (running_) {
    WritePumpRate(0);
  } else if (GetPumpError() != PumpError::kNone) {
    SendCommand(Command::kCheck);
  } else {
    return;
  }
  lastCheck_ = Now();
}

void CGrasebyPump::CheckPumpRate() {
  const std::optional<std::string> body = SendCommand(Command::kCheckRate, writtenRate);
  if (body.has_value() && body->find("CE") == std::string::npos &&
      body->find("INFS") != std::string::npos) {
    lastCheck_ = Now();
    return;
  }
  if (!silent_) {
    WritePumpRate(writtenRate);
  }
  // The restart is confirmed at the next check, a second from now.
  lastCheck_ = Now();
}

void CGrasebyPump::ZeroDeviceTotal() {
  SendCommand(Command::kZeroTotal);
}

// For the destructor: short waits and one try per command, so that a dead pump delays the
// closing by a few seconds at most; a pump that answers is told to stop even if it had been
// silent before.
bool CGrasebyPump::StopDevice() {
  replyTimeout_ms_ = kShutdownReplyTimeout_ms;
  attemptsPerCommand_ = 1;
  silent_ = false;
  const std::uint64_t repliesBefore = validReplies_;
  WritePumpRate(0);
  return validReplies_ != repliesBefore && !running_;
}

bool CGrasebyPump::StopRuleHolds() const {
  const std::int16_t status = GetPumpStatus();
  return GetPumpError() != PumpError::kNone ||
         (status != PumpStatus::kOk && status != PumpStatus::kSyringeLow);
}

void CGrasebyPump::RetakeDeviceAfterPause() {
  // The pump may have been started or stopped from its keypad during the pause: learn its
  // state now, so that supervision acts on it at once.
  SendCommand(Command::kCheck);
  lastCheck_ = Now() - kCheckInterval_ms;
}

// --- Check and purge ---

int CGrasebyPump::CheckDevice() {
  const int result = SettlePump();
  return result == kNotFound ? kAborted : result;
}

int CGrasebyPump::ContinueSettling(std::uint32_t started) {
  if (!SessionRuns()) {
    return kAborted;
  }
  const std::uint32_t now = Now();
  const std::uint32_t silence =
      std::min(platform::TickElapsedMs(lastAnswer_, now), platform::TickElapsedMs(started, now));
  if (platform::TickElapsedMs(started, now) >= kSettleGiveUp_ms || silence >= kSettleSilence_ms) {
    return ReportPumpLost();
  }
  if (platform::Clock* clock = SessionClock()) {
    clock->SleepMs(kSettleRetry_ms);
  }
  return kDone;
}

int CGrasebyPump::SettlePump() {
  WritePumpRate(0);
  if (GetErrorCode() == SerialError::kInvalidPort) {
    return kDone;
  }
  SetExchangeResult(SerialError::kNoResponse);
  const std::uint32_t started = Now();
  for (;;) {
    SendCommand(Command::kCheck);
    for (int stop = 0; stop < kStopRepeats && runState_ == RunState::kInfusing && !silent_;
         ++stop) {
      if (!SessionRuns()) {
        return kAborted;
      }
      SendCommand(Command::kStop);
    }
    if (runState_ != RunState::kInfusing && !HasAnyError()) {
      break;
    }
    const int next = ContinueSettling(started);
    if (next != kDone) {
      return next;
    }
  }
  WritePumpRate(0);
  return kDone;
}

int CGrasebyPump::SeatSyringe() {
  SendCommand(Command::kChangeRate, kSeatingRate);
  const std::uint32_t started = Now();
  for (;;) {
    SendCommand(Command::kChangeRate, kSeatingRate);
    SendCommand(Command::kStart);
    if (!HasAnyError()) {
      return kDone;
    }
    const int next = ContinueSettling(started);
    if (next != kDone) {
      return next;
    }
  }
}

// A probe that the pump refuses (or does not answer) leaves pump error 118: the limit goes a
// rung down. The first probe it accepts ends the ladder.
void CGrasebyPump::ProbeHighestRate() {
  SetPumpError(PumpError::kNoComputerControl);
  MaxRate.store(kProbeStartMaxRate);
  SendCommand(Command::kChangeRate, kFirstProbeRate);
  for (const Rung& rung : kRateLadder) {
    if (GetPumpError() != PumpError::kNoComputerControl) {
      return;
    }
    MaxRate.store(rung.maxRate);
    SendCommand(Command::kChangeRate, rung.probe);
  }
  if (GetPumpError() == PumpError::kNoComputerControl) {
    MaxRate.store(kLowestMaxRate);
  }
}

int CGrasebyPump::PurgeAndStop() {
  const float purgeRate = std::min(MaxRate.load(), kHighestPurgeRate);
  const int result = PurgeLine(purgeRate);
  if (result != kDone) {
    return result;
  }
  for (int round = 0; round < kFinalStopRounds && runState_ == RunState::kInfusing; ++round) {
    lastCheck_ = Now() - kCheckInterval_ms;
    KeepPumping_();
  }
  return kDone;
}

int CGrasebyPump::RunPurgeDialogs() {
  if (ShowPrompt(PromptId::kPurgeDialog, kPurgeDialogText, prompt_type::kPromptOk) != kDone) {
    return kAborted;
  }
  if (SeatSyringe() != kDone) {
    // It may have been started at the seating rate.
    WritePumpRate(0);
    return kAborted;
  }
  ProbeHighestRate();
  SendCommand(Command::kStop);
  SendCommand(Command::kChangeRate, 0);
  return PurgeAndStop();
}

int CGrasebyPump::ReportPumpLost() {
  pumpLost_ = true;
  return ShowPrompt(PromptId::kPumpNotFound, kNotFoundText, prompt_type::kPromptOk) == kDone
             ? kNotFound
             : kAborted;
}

// --- Connection ---

int CGrasebyPump::ShowInformation(PromptId id, std::string_view text) {
  SessionInterface* s = session_.load();
  if (s == nullptr || s->SetUserString(id, text, prompt_type::kInformationLine, true, false) !=
                          prompt_result::kShown) {
    return kAborted;
  }
  return kDone;
}

int CGrasebyPump::SearchPump() {
  for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
    silent_ = false;
    if (SendCommand(Command::kCheckRate, 0).has_value()) {
      return kDone;
    }
    if (attempt + 1 == kSearchAttempts) {
      break;
    }
    if (ShowInformation(PromptId::kPumpSearching,
                        kSearchTexts[static_cast<std::size_t>(attempt)]) != kDone ||
        !SessionRuns()) {
      return kAborted;
    }
  }
  return ShowPrompt(PromptId::kPumpNotFound, kNotFoundText, prompt_type::kPromptOk) == kDone
             ? kNotFound
             : kAborted;
}

// Found: stopped, its total zeroed, checked, and the purge dialogs. A pump lost on the way is
// "not found"; whatever ends the set-up early leaves the pump stopped.
int CGrasebyPump::SetUpFoundPump() {
  int result = ShowInformation(PromptId::kPumpFound, kFoundText);
  if (result == kDone) {
    WritePumpRate(0);
    SendCommand(Command::kZeroTotal);
    result = SettlePump();
  }
  if (result == kDone) {
    result = PurgePump_();
    if (result == kAborted && pumpLost_) {
      result = kNotFound;
    }
  }
  if (result != kDone) {
    WritePumpRate(0);
  }
  return result;
}

int CGrasebyPump::ConnectPump(SessionInterface& session, CPkModel& model) {
  if (!BeginConnection(session, model)) {
    return kAborted;
  }
  runState_ = RunState::kStandby;
  running_ = false;
  silent_ = false;
  pumpLost_ = false;
  replyTimeout_ms_ = kReplyTimeout_ms;
  attemptsPerCommand_ = kCommandAttempts;
  lastAnswer_ = Now();
  lastCheck_ = Now() - kCheckInterval_ms;

  int result =
      ShowPrompt(PromptId::kPumpConnectionWarning, kConnectionWarning, prompt_type::kMessageOk);
  if (result == kDone) {
    result = ShowPrompt(PromptId::kPutNewSyringe, kSyringePrompt, prompt_type::kPromptOk);
  }
  if (result == kDone) {
    result = ShowInformation(PromptId::kPumpInitialising, kInitialisingText);
  }
  if (result == kDone) {
    result = SearchPump();
    if (result == kDone) {
      result = SetUpFoundPump();
    }
  }
  return FinishConnection(result);
}
