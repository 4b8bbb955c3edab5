#include "devices/pumps/harvard_pump.h"

#include <algorithm>
#include <cmath>

#include "devices/pumps/pump_search.h"
#include "platform/clock.h"
#include "platform/prompt_codes.h"

using harvard::Command;

namespace {

// ConnectPump's own result for a syringe type that cannot be driven: the session goes on
// without pump control.
constexpr int kNotDriven = 1;

int ValidSyringeType(int type) {
  const auto count = static_cast<int>(CHarvardPump::kSyringeTypes.size());
  return type >= 0 && type < count ? type : 0;
}

}  // namespace

CHarvardPump::CHarvardPump(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                           SessionInterface* session, CPkModel* model, int port, int parity,
                           int rtsCts, int syringeType)
    : CSerialPumpDriver(lines, ui, session, model), syringeType_(ValidSyringeType(syringeType)) {
  OpenPortByNumber(port, kBaud, parity, kDataBits, platform::kStopBitsTwo, rtsCts);
}

CHarvardPump::~CHarvardPump() {
  ShutDownDevice();
  ClosePort();
}

const CHarvardPump::SyringeType& CHarvardPump::Syringe() const {
  return kSyringeTypes[static_cast<std::size_t>(syringeType_)];
}

// --- Connection ---

int CHarvardPump::ConnectPump(SessionInterface& session, CPkModel& model) {
  if (!BeginConnection(session, model)) {
    return kAborted;
  }
  runState_ = harvard::kRunStopped;
  silent_ = false;
  volumeAtSyringeChange_ = 0;
  const int result = RunConnection(session);
  if (result == kNotDriven) {
    ReleaseDeviceLock();
    return kDone;
  }
  return FinishConnection(result);
}

int CHarvardPump::RunConnection(SessionInterface& session) {
  if (ShowPrompt(PromptId::kPumpConnectionWarning, kHarvardWarning, prompt_type::kMessageOk) !=
      kDone) {
    return kAborted;
  }
  if (syringeType_ == 0) {
    return ShowPrompt(PromptId::kHarvardWrongSyringe, kWrongSyringeMessage,
                      prompt_type::kMessageOk) == kDone
               ? kNotDriven
               : kAborted;
  }
  if (ShowPrompt(PromptId::kPutNewSyringe, pump_search::kPutNewSyringe, prompt_type::kPromptOk) !=
      kDone) {
    return kAborted;
  }
  pump_search::ShowInformation(session, PromptId::kPumpInitialising, pump_search::kInitialising);
  const int found = pump_search::SearchPump(session, [this] {
    silent_ = false;
    return HarvardCommand(Command::kKeypad).has_value();
  });
  if (found != kDone) {
    return found;
  }
  pump_search::ShowInformation(session, PromptId::kPumpFound, pump_search::kFoundPleaseWait);
  return PurgePump_() == kAborted ? kAborted : kDone;
}

// --- Exchanges ---

std::optional<harvard::Reply> CHarvardPump::Transceive(std::string_view line,
                                                       std::size_t dataLength) {
  if (GetErrorCode() == SerialError::kInvalidPort || session_.load() == nullptr) {
    return std::nullopt;
  }
  PurgeInput();
  PurgeOutput();
  ClearLineErrors();
  if (WriteBytes(line) != line.size()) {
    SetExchangeResult(SerialError::kNoTransmission);
    return std::nullopt;
  }
  return ReceiveReply(dataLength);
}

std::optional<harvard::Reply> CHarvardPump::ReceiveReply(std::size_t dataLength) {
  std::optional<harvard::Reply> reply;
  ReceiveFramed(kReplyTimeout_ms, kReceivePoll_ms, harvard::kMaxReplyCharacters,
                [&](std::string_view received) {
                  harvard::ScanResult scan = harvard::ScanReply(received, dataLength);
                  if (scan.kind == harvard::ScanResult::Kind::kComplete) {
                    reply = std::move(scan.reply);
                    return FrameVerdict::kComplete;
                  }
                  return scan.kind == harvard::ScanResult::Kind::kNeedMore ? FrameVerdict::kNeedMore
                                                                           : FrameVerdict::kInvalid;
                });
  if (reply) {
    SetExchangeResult(SerialError::kOk);
  } else {
    SetExchangeResult(GetLineErrors() != 0 ? SerialError::kCommunicationsError
                                           : SerialError::kNoResponse);
  }
  return reply;
}

std::optional<harvard::Reply> CHarvardPump::HarvardCommand(Command command, double value) {
  return Exchange(command, value, silent_ ? 1 : kCommandTries);
}

std::optional<harvard::Reply> CHarvardPump::Exchange(Command command, double value, int tries) {
  const std::string line = harvard::BuildCommand(command, value);
  const std::size_t dataLength = harvard::Entry(command).dataLength;
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::optional<harvard::Reply> reply = Transceive(line, dataLength);
    if (reply) {
      silent_ = false;
      TakePrompt(reply->prompt);
      return reply;
    }
  }
  silent_ = true;
  return std::nullopt;
}

void CHarvardPump::TakePrompt(char prompt) {
  const harvard::PromptMeaning meaning = harvard::InterpretPrompt(prompt, SyringeLeft());
  if (meaning.runState) {
    runState_ = *meaning.runState;
  }
  SetPumpError(meaning.pumpError);
}

// A stall with (almost) nothing left in the syringe is the plunger at its end; with more left
// it is an occlusion or a jammed syringe. What is left is what was entered at the change minus
// what has been delivered since, so that it holds after pauses (which zero the pump's total).
double CHarvardPump::SyringeLeft() const {
  const double delivered = AccumulatedVolume + PriorReportedVolumeInfused - volumeAtSyringeChange_;
  return SyringeVolume - delivered;
}

std::optional<double> CHarvardPump::QueryNumber(Command query) {
  const std::optional<harvard::Reply> reply = HarvardCommand(query);
  if (!reply) {
    return std::nullopt;
  }
  return harvard::ParseNumber(reply->data);
}

double CHarvardPump::GetVolume() {
  return QueryNumber(Command::kQueryVolume).value_or(-1.0);
}

double CHarvardPump::GetDiameter() {
  return QueryNumber(Command::kQueryDiameter).value_or(-1.0);
}

double CHarvardPump::GetRate() {
  const std::optional<double> rate = QueryNumber(Command::kQueryRate);
  return rate && runState_ == harvard::kRunInfusing ? *rate : 0.0;
}

// --- Hooks of the skeleton ---

bool CHarvardPump::ReadDeviceTotal(double& total_ml) {
  return TakeVolumeReading(GetVolume(), total_ml);
}

float CHarvardPump::LimitRate(float rate_ml_h) const {
  const SyringeType& syringe = Syringe();
  if (!(rate_ml_h > syringe.lowestRate_ml_h)) {
    return 0.0f;
  }
  return std::min({rate_ml_h, syringe.highestRate_ml_h, MaxRate.load()});
}

void CHarvardPump::WriteDeviceRate(double rate_ml_h) {
  const float rate = LimitRate(static_cast<float>(rate_ml_h));
  writtenRate = rate;
  platform::Clock& clock = session_.load()->GetClock();
  const std::uint32_t start = clock.TickCountMs();
  bool answered = true;
  if (rate == 0) {
    CurrentRate.store(0.0f);
    answered = HarvardCommand(Command::kTargetVolume, 0).has_value();
    answered = HarvardCommand(Command::kStop).has_value() && answered;
  } else {
    answered = WriteRunningRate(rate);
  }
  // A pump that did not answer is asked again two seconds after it failed, not at once: the
  // work the control thread leaves for the line gets its turns in between.
  lastKeep_ = answered ? start : clock.TickCountMs();
}

// Each step needs the answer of the one before: a target computed from a volume that was not
// read, or a rate for a diameter that was not confirmed, is never written.
bool CHarvardPump::WriteRunningRate(double rate_ml_h) {
  const double diameter = GetDiameter();
  if (diameter < 0) {
    return false;
  }
  if (std::fabs(diameter - Syringe().diameter_mm) > kDiameterTolerance_mm &&
      !HarvardCommand(Command::kDiameter, Syringe().diameter_mm)) {
    return false;
  }
  if (runState_ != harvard::kRunStalled) {
    const double volume = GetVolume();
    if (volume < 0) {
      return false;
    }
    const double target = volume + std::max(rate_ml_h / kTargetRateDivisor, kSmallestTargetStep_ml);
    if (!HarvardCommand(Command::kTargetVolume, target)) {
      return false;
    }
    const std::optional<harvard::Reply> rateReply =
        HarvardCommand(Command::kRateMlPerHour, rate_ml_h);
    if (!rateReply) {
      return false;
    }
    // A pump that refused the rate is not started on whatever rate it had before; its
    // refusal stays on show until the next answer.
    if (rateReply->prompt == harvard::kPromptOutOfRange) {
      CurrentRate.store(0.0f);
      return true;
    }
    if (runState_ != harvard::kRunInfusing && !HarvardCommand(Command::kRun)) {
      return false;
    }
    const SessionInterface* s = session_.load();
    if (s == nullptr || !s->IsRunning()) {
      return true;
    }
  }
  // What the pump reports it runs, within what this driver may command.
  CurrentRate.store(LimitRate(static_cast<float>(GetRate())));
  return true;
}

void CHarvardPump::InternalWritePumpRateIfDifferent(double rate_ml_h) {
  WritePumpRate(rate_ml_h);
}

void CHarvardPump::KeepPumping_() {
  platform::Clock& clock = session_.load()->GetClock();
  // Unsigned: a tick count that went backwards gives a huge interval and renews at once.
  if (platform::TickElapsedMs(lastKeep_, clock.TickCountMs()) > kRenewInterval_ms) {
    WritePumpRate(writtenRate);
  }
  if (runState_ == harvard::kRunStopped) {
    CurrentRate.store(0.0f);
  }
}

void CHarvardPump::ZeroDeviceTotal() {
  HarvardCommand(Command::kClearVolume);
}

// One try each: the pump stops by itself at its target anyway, and closing must not wait for
// a pump that is gone.
bool CHarvardPump::StopDevice() {
  if (!Exchange(Command::kStop, 0, 1)) {
    return false;
  }
  Exchange(Command::kKeypad, 0, 1);
  return true;
}

void CHarvardPump::StopAndRelease() {
  HarvardCommand(Command::kStop);
  HarvardCommand(Command::kKeypad);
}

bool CHarvardPump::StopRuleHolds() const {
  const std::int16_t status = GetPumpStatus();
  return status != PumpStatus::kOk && status != PumpStatus::kSyringeLow;
}

void CHarvardPump::ReleaseDeviceForPause() {
  if (IsRealMode()) {
    StopAndRelease();
  }
}

// The pusher is pulled back for two seconds at full speed to make room for the new syringe,
// then the user seats it and may purge the line.
int CHarvardPump::RunPurgeDialogs() {
  HarvardCommand(Command::kRateMlPerHour, Syringe().highestRate_ml_h);
  HarvardCommand(Command::kReverse);
  session_.load()->GetClock().SleepMs(kPullBack_ms);
  WritePumpRate(0);
  HarvardCommand(Command::kClearVolume);
  if (ShowPrompt(PromptId::kPurgeDialog, pump_search::kPurgeDialogAcknowledge,
                 prompt_type::kPromptOk) != kDone) {
    return kAborted;
  }
  MaxRate.store(Syringe().highestRate_ml_h);
  if (PurgeLine(kPurgeRate_ml_h) == kAborted) {
    return kAborted;
  }
  HarvardCommand(Command::kClearVolume);
  volumeAtSyringeChange_ = AccumulatedVolume;
  return kDone;
}
