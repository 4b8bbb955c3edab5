#include "devices/pumps/fresenius_pump.h"

#include <cstdio>
#include <optional>

#include "devices/pumps/fresenius_protocol.h"
#include "platform/clock.h"
#include "platform/prompt_codes.h"

namespace {

// Signal indices of a reply wait.
constexpr int kBaseChangedIndex = 0;
constexpr int kMessageArrivedIndex = 1;

// The rungs of the highest-rate probe: the rate tried and the highest rate it proves.
struct ProbeRung {
  double probe_ml_h;
  float highest_ml_h;
};
constexpr ProbeRung kProbeLadder[] = {{1199, 1200}, {799, 800}, {399, 400}, {199, 200}, {99, 100}};
// What is left when even the lowest probe is refused.
constexpr float kLowestHighestRate = 50.0f;

// Whether `rate` lies outside the band of `band` either side of `center`.
bool IsOutsideBand(double rate, double center, double band) {
  return rate < center * (1.0 - band) || rate > center * (1.0 + band);
}

}  // namespace

CFreseniusPump::CFreseniusPump(platform::UserInterface* ui, SessionInterface* session,
                               CPkModel* model, int address, CFreseniusLink* link)
    : CSerialPumpDriver(nullptr, ui, session, model), link_(link), address_(address) {
  ResetPumpState();
}

CFreseniusPump::~CFreseniusPump() {
  if (link_ == nullptr) {
    return;
  }
  ShutDownDevice();
  if (registered_.load()) {
    link_->UnregisterPump(address_, this);
    registered_.store(false);
  }
}

void CFreseniusPump::ResetPumpState() {
  statusByte_.store(0);
  unanswered_.store(false);
  lastKeep_ms_ = NowMs() - kKeepInterval_ms;
}

// --- Status ---

std::int16_t CFreseniusPump::GetStatus(std::string& text) {
  if (link_ == nullptr) {
    text = StateText(PumpStatus::kNotInitialised);
    return PumpStatus::kNotInitialised;
  }
  const std::int16_t linkStatus = link_->GetStatus(text);
  if (linkStatus != 0) {
    return linkStatus;
  }
  // The base is there but the pump let its last command go unanswered: the line to the pump
  // is as good as dead, and the user hears it as from a pump on a line of its own.
  if (unanswered_.load()) {
    text = StatusText(SerialError::kNoResponse);
    return SerialError::kNoResponse;
  }
  return GetPumpErrorOrStatus(text);
}

// --- Exchanges ---

// Queues the command for this pump's address and waits for the reply that answers it; empty
// when none came.
std::string CFreseniusPump::PumpExchange(int index, double rate_ml_h) {
  const std::optional<std::string> command = fresenius::BuildPumpCommand(index, rate_ml_h);
  if (!command || link_ == nullptr || !link_->IsConnectedToBase()) {
    return {};
  }
  DiscardUnreadReplies();
  const std::int32_t id = link_->QueueCommand(address_, *command, this);
  if (id == 0) {
    return {};
  }
  std::string reply;
  unanswered_.store(!WaitForReply(id, index, reply));
  link_->RemoveCommand(id, this);
  return reply;
}

// The wait is measured on the session clock, in short slices so that a command the link has
// given up ends it at once; it never lasts more slices than the time-out holds, whatever the
// clock does.
bool CFreseniusPump::WaitForReply(std::int32_t id, int index, std::string& reply) {
  platform::Event* signals[] = {&baseChanged_, &messageArrived_};
  std::uint32_t deadline = NowMs() + kReplyTimeout_ms;
  std::uint32_t slices = 0;
  int rewaits = 0;
  for (;;) {
    const int signalled = platform::WaitForAny(signals, kReplyWaitSlice_ms);
    if (signalled == kMessageArrivedIndex && TakeReply(index, reply)) {
      return true;
    }
    if (signalled == kBaseChangedIndex && rewaits < kBaseChangeRewaits) {
      ++rewaits;
      deadline = NowMs() + kReplyTimeout_ms;
      slices = 0;
    }
    ++slices;
    if (link_->IsCommandGivenUp(id) || platform::TickReached(NowMs(), deadline) ||
        slices >= kReplyTimeout_ms / kReplyWaitSlice_ms) {
      return TakeReply(index, reply);
    }
  }
}

// Messages that answer something else (a question given up on before) are thrown away.
bool CFreseniusPump::TakeReply(int index, std::string& reply) {
  std::string text;
  for (;;) {
    const std::int32_t id = link_->TakeMessage(address_, this, text);
    if (id == 0) {
      return false;
    }
    link_->RemoveMessage(id, this);
    if (fresenius::AnswersCommand(text, index)) {
      reply = text;
      return true;
    }
  }
}

void CFreseniusPump::DiscardUnreadReplies() {
  messageArrived_.Reset();
  std::string text;
  for (std::int32_t id = link_->TakeMessage(address_, this, text); id != 0;
       id = link_->TakeMessage(address_, this, text)) {
    link_->RemoveMessage(id, this);
  }
}

std::string CFreseniusPump::PumpCommand(int index, double rate_ml_h) {
  std::string reply = PumpExchange(index, rate_ml_h);
  if (reply.empty() || !fresenius::IsInformationReply(reply)) {
    return reply;
  }
  const std::optional<int> code = fresenius::InformationCode(reply);
  if (code == fresenius::kInfoNotRemote) {
    PumpExchange(fresenius::kRemoteMode);
  } else if (code == fresenius::kInfoNotConnected) {
    PumpExchange(fresenius::kConnect);
    PumpExchange(fresenius::kRemoteMode);
  }
  return PumpExchange(index, rate_ml_h);
}

// --- Readings ---

bool CFreseniusPump::ApplyStatus(std::string_view reply) {
  const std::optional<fresenius::StatusReading> reading = fresenius::ParseStatus(reply);
  if (!reading) {
    return false;
  }
  statusByte_.store(reading->statusByte);
  SetPumpError(reading->pumpError);
  return true;
}

bool CFreseniusPump::ReadStatus() {
  return ApplyStatus(PumpCommand(fresenius::kReadStatus));
}

// The pump's running rate (ml/h): 0 unless this reply says it infuses.
double CFreseniusPump::InternalGetRate() {
  Trace("\nInternalGetRate");
  const std::string reply = PumpCommand(fresenius::kReadRateAndStatus);
  if (reply.empty() || fresenius::IsInformationReply(reply)) {
    return 0;
  }
  const std::size_t status = reply.find('c');
  if (status == std::string::npos || !ApplyStatus(std::string_view(reply).substr(status))) {
    return 0;
  }
  if ((statusByte_.load() & fresenius::kStatusInfusing) == 0) {
    return 0;
  }
  const std::optional<int> tenths = fresenius::RateTenths(reply);
  return tenths ? *tenths / 10.0 : 0.0;
}

// The pump's volume total (ml); -1 without a usable reply.
double CFreseniusPump::InternalGetSetRate() {
  Trace("\nInternalGetSetRate");
  const std::string reply = PumpCommand(fresenius::kReadVolume);
  if (reply.empty() || fresenius::IsInformationReply(reply)) {
    return -1;
  }
  const std::optional<long> microlitres = fresenius::VolumeMicrolitres(reply);
  return microlitres ? static_cast<double>(*microlitres) / 1000.0 : -1.0;
}

// --- Hooks of the skeleton ---

bool CFreseniusPump::ReadDeviceTotal(double& total_ml) {
  Trace("\nReadVolumeInfused_");
  return TakeVolumeReading(InternalGetSetRate(), total_ml);
}

// A total that went back to 0 (the pump was restarted) is no loss: the highest total so far
// is kept. Compared in whole parts so that 7.0 ml against 10 ml is exactly not a loss.
bool CFreseniusPump::IsVolumeDataLost(double reading_ml) const {
  return reading_ml > 0 && reading_ml * 10.0 < PriorReportedVolumeInfused * (kLossShare * 10.0);
}

double CFreseniusPump::ReportedVolumeAfterRead(double reading_ml) const {
  return reading_ml > PriorReportedVolumeInfused ? reading_ml : PriorReportedVolumeInfused;
}

void CFreseniusPump::WriteDeviceRate(double rate_ml_h) {
  if (rate_ml_h != 0) {
    PumpCommand(fresenius::kSetRate, rate_ml_h);
    ReadStatus();
    lastKeep_ms_ = NowMs();
  } else {
    PumpCommand(fresenius::kStop);
    ReadStatus();
    // A stopped pump is looked at again at the next supervision.
    lastKeep_ms_ = NowMs() - kKeepInterval_ms;
  }
}

void CFreseniusPump::InternalWritePumpRateIfDifferent(double rate_ml_h) {
  Trace("\nInternalWritePumpRateIfDifferent");
  if (IsOutsideBand(writtenRate, rate_ml_h, kRateBand)) {
    WritePumpRate(rate_ml_h);
  } else if (IsOutsideBand(InternalGetRate(), rate_ml_h, kRateBand)) {
    WritePumpRate(rate_ml_h);
  }
  // A stopped pump is kept under remote control by taking it out and back in.
  if (writtenRate == 0) {
    SendPumpCommand(fresenius::kLocalMode);
    SendPumpCommand(fresenius::kRemoteMode);
  }
}

void CFreseniusPump::KeepPumping_() {
  const std::uint32_t now = NowMs();
  if (platform::TickElapsedMs(lastKeep_ms_, now) < kKeepInterval_ms) {
    return;
  }
  Trace("KeepPumping_\n");
  lastKeep_ms_ = now;
  // A pump whose error stops the infusion is held at 0, never restarted by the supervision.
  if (StopRuleHolds()) {
    CurrentRate.store(0.0f);
    InternalWritePumpRateIfDifferent(0);
    return;
  }
  InternalWritePumpRateIfDifferent(writtenRate);
  if (StopRuleHolds() && writtenRate != 0) {
    CurrentRate.store(0.0f);
    WritePumpRate(0);
  }
}

void CFreseniusPump::ZeroDeviceTotal() {
  SendPumpCommand(fresenius::kResetVolume);
}

bool CFreseniusPump::StopDevice() {
  DisconnectPump_();
  return true;
}

// Pre-alarms (97, 98, 99) let the infusion go on.
bool CFreseniusPump::StopRuleHolds() const {
  return GetPumpError() > PumpError::kNotAssignedNonCritical ||
         GetPumpStatus() > PumpStatus::kNotAssigned68;
}

void CFreseniusPump::ReleaseDeviceForPause() {
  if (IsRealMode()) {
    DisconnectPump_();
  }
}

void CFreseniusPump::RetakeDeviceAfterPause() {
  InternalConnectPump();
}

// --- Connection ---

int CFreseniusPump::ConnectPump(SessionInterface& session, CPkModel& model) {
  InitPump(session, model);
  ResetPumpState();
  if (link_ == nullptr) {
    return kNoLink;
  }
  if (!registered_.load()) {
    if (link_->RegisterPump(address_, this) != CFreseniusLink::kOk) {
      return kNoLink;
    }
    registered_.store(true);
  }
  if (!BeginConnection(session, model)) {
    return kAborted;
  }
  ResetPumpState();
  return FinishConnection(RunConnection());
}

int CFreseniusPump::RunConnection() {
  if (ShowPrompt(PromptId::kPumpConnectionWarning, kConnectionWarning, prompt_type::kMessageOk) !=
          kDone ||
      ShowPrompt(PromptId::kPutNewSyringe, kSyringePrompt, prompt_type::kPromptOk) != kDone ||
      ShowPrompt(PromptId::kPumpInitialising, kInitialisingText, prompt_type::kInformationLine) !=
          kDone) {
    return kAborted;
  }
  link_->WaitForConnection(kBaseConnectWait_ms);
  const int found = SearchPump();
  if (found != kDone) {
    return found;
  }
  InternalConnectPump();
  WritePumpRate(0);
  SendPumpCommand(fresenius::kResetVolume);
  if (ShowPrompt(PromptId::kPumpFound, kFoundText, prompt_type::kInformationLine) != kDone) {
    return kAborted;
  }
  return PurgePump_();
}

int CFreseniusPump::SearchPump() {
  for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
    if (SendPumpCommand(fresenius::kConnect)) {
      return kDone;
    }
    if (attempt == kSearchAttempts - 1) {
      break;
    }
    GetSession()->GetClock().SleepMs(kSearchRetryWait_ms);
    if (ShowPrompt(PromptId::kPumpSearching, kSearchTexts[static_cast<std::size_t>(attempt)],
                   prompt_type::kInformationLine) != kDone ||
        !SessionRuns()) {
      return kAborted;
    }
  }
  if (ShowPrompt(PromptId::kPumpNotFound, kNotFoundText, prompt_type::kPromptOk) != kDone) {
    return kAborted;
  }
  return kNotFound;
}

void CFreseniusPump::InternalConnectPump() {
  Trace("\nInternalConnectPump");
  SendPumpCommand(fresenius::kConnect);
  SendPumpCommand(fresenius::kRemoteMode);
}

// Stops the pump and hands it back to its keypad. A pump that goes on reporting INFUSING is
// asked kShutdownStopRounds times; one that answers neither the status read nor the stop cannot
// be reached and is not asked again.
void CFreseniusPump::DisconnectPump_() {
  Trace("\nDisconnectPump_");
  bool reachable = false;
  for (int round = 0; round < kShutdownStopRounds; ++round) {
    const bool statusRead = ReadStatus();
    if (statusRead && (statusByte_.load() & fresenius::kStatusInfusing) == 0) {
      reachable = true;
      break;
    }
    const bool stopTaken = SendPumpCommand(fresenius::kStop);
    reachable = reachable || statusRead || stopTaken;
    if (!statusRead && !stopTaken) {
      break;
    }
  }
  if (reachable) {
    SendPumpCommand(fresenius::kLocalMode);
    SendPumpCommand(fresenius::kDisconnect);
  }
}

// --- Purge dialogs (after the skeleton's stop, status 71 and zeroing) ---

int CFreseniusPump::RunPurgeDialogs() {
  Trace("\nPurgePump_");
  if (ShowPrompt(PromptId::kPurgeDialog, kPurgeDialogText, prompt_type::kPromptOk) != kDone ||
      ShowPrompt(PromptId::kPumpStatusError, kStatusErrorText, prompt_type::kInformationLine) !=
          kDone ||
      WaitForClearedPump() != kDone) {
    return kAborted;
  }
  SendPumpCommand(fresenius::kStop);
  ProbeMaxRate();
  SendPumpCommand(fresenius::kStop);
  if (MaxRate.load() == 0 &&
      ShowPrompt(PromptId::kPumpRestart, kRestartText, prompt_type::kInformationLine) != kDone) {
    return kAborted;
  }
  const float highest = MaxRate.load();
  return PurgeLine(highest > kHighestPurgeRate ? kHighestPurgeRate : highest);
}

// Until the user has cleared every error that stops the pump and the base is there.
int CFreseniusPump::WaitForClearedPump() {
  for (;;) {
    ReadStatus();
    if (GetPumpError() <= PumpError::kNotAssignedNonCritical && link_->IsConnectedToBase()) {
      return kDone;
    }
    if (!SessionRuns()) {
      return kAborted;
    }
    GetSession()->GetClock().SleepMs(kStatusRetryWait_ms);
  }
}

// The pump refuses a rate above its highest with information 08: the ladder goes down until a
// rate is taken, and a probe without any reply ends it with what is known so far.
void CFreseniusPump::ProbeMaxRate() {
  MaxRate.store(0.0f);
  for (const ProbeRung& rung : kProbeLadder) {
    const std::string reply = PumpCommand(fresenius::kSetRate, rung.probe_ml_h);
    if (reply.empty()) {
      return;
    }
    MaxRate.store(rung.highest_ml_h);
    if (reply.find("I;08") == std::string::npos) {
      return;
    }
  }
  MaxRate.store(kLowestHighestRate);
}

// --- Helpers ---

void CFreseniusPump::Trace(std::string_view operation) {
  const SessionInterface* s = GetSession();
  if (s == nullptr) {
    return;
  }
  char time[32];
  std::snprintf(time, sizeof time, " at %ld s", static_cast<long>(s->GetRelativeTime()));
  std::string line(operation);
  line += time;
  WriteLog(line);
}

std::uint32_t CFreseniusPump::NowMs() const {
  SessionInterface* s = GetSession();
  return s != nullptr ? s->GetClock().TickCountMs() : 0;
}

bool CFreseniusPump::SessionRuns() const {
  const SessionInterface* s = GetSession();
  return s != nullptr && s->IsRunning();
}
