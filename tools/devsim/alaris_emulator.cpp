#include "devsim/alaris_emulator.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "devices/pumps/alaris_protocol.h"
#include "devsim/value_script.h"

namespace devsim {
namespace {

constexpr std::array<ValueSpec, 3> kValues = {{
    {"address", "1", "the pump's address byte (1-250)"},
    {"titration", "1", "1: the pump takes rate titration (0,TR); 0: it refuses it"},
    {"max_rate", "1200", "the highest rate the pump accepts, ml/h"},
}};

constexpr std::array<FaultKind, 14> kFaults = {
    FaultKind::kSilence,  FaultKind::kGarbage, FaultKind::kChecksum,   FaultKind::kSplit,
    FaultKind::kCutOff,   FaultKind::kNak,     FaultKind::kVolumeBack, FaultKind::kReboot,
    FaultKind::kAlarm,    FaultKind::kStall,   FaultKind::kOcclusion,  FaultKind::kKeypad,
    FaultKind::kUnseated, FaultKind::kBattery};

constexpr std::string_view kAccepted = "= ACK";
constexpr std::string_view kRefused = "= NAK";

// "0,RS = 05.0": the command's head "0,RS " and its argument "05.0"; "0,SR !": "0,SR " and "".
void SplitCommand(std::string_view text, std::string_view& head, std::string_view& argument) {
  const std::size_t blank = text.find(' ');
  head = text.substr(0, blank == std::string_view::npos ? text.size() : blank + 1);
  argument = {};
  if (blank != std::string_view::npos && text.substr(blank + 1, 2) == "= ") {
    argument = text.substr(blank + 3);
  }
}

}  // namespace

CAlarisEmulator::CAlarisEmulator(EmulatorSetup setup)
    : CDeviceEmulator(std::move(setup), DeviceLine{9600, 10}) {}

std::span<const ValueSpec> CAlarisEmulator::Values() const {
  return kValues;
}

std::span<const FaultKind> CAlarisEmulator::Faults() const {
  return kFaults;
}

void CAlarisEmulator::Tick(std::int64_t now_ms) {
  Advance(now_ms);
  ApplyFaults(now_ms);
}

void CAlarisEmulator::Advance(std::int64_t now_ms) {
  const std::int64_t elapsed_ms = now_ms - lastAdvance_ms_;
  lastAdvance_ms_ = now_ms;
  if (elapsed_ms <= 0 || !infusing_ || occlusionSince_ms_ >= 0) {
    return;
  }
  const double step_ml = VolumeAtRate_ml(rate_ml_h_, elapsed_ms);
  volume_ml_ += step_ml;
  delivered_ml_ += step_ml;
}

bool CAlarisEmulator::InAlarm(std::int64_t now_ms) const {
  return FaultActive(FaultKind::kAlarm, now_ms) ||
         (occlusionSince_ms_ >= 0 && now_ms - occlusionSince_ms_ >= kOcclusionAlarmDelay_ms);
}

void CAlarisEmulator::ApplyFaults(std::int64_t now_ms) {
  if (const std::optional<Fault> reboot = TakeFault(FaultKind::kReboot, now_ms)) {
    offUntil_ms_ = reboot->end_ms;
    control_ = infusing_ = false;
    rate_ml_h_ = volume_ml_ = 0.0;
    input_.clear();
  }
  if (TakeFault(FaultKind::kVolumeBack, now_ms)) {
    volume_ml_ = std::max(0.0, volume_ml_ - kVolumeBack_ml);
  }
  if (TakeFault(FaultKind::kStall, now_ms)) {
    infusing_ = false;
  }
  if (TakeFault(FaultKind::kKeypad, now_ms)) {
    control_ = false;
  }
  if (!FaultActive(FaultKind::kOcclusion, now_ms)) {
    occlusionSince_ms_ = -1;
  } else if (occlusionSince_ms_ < 0 && infusing_) {
    occlusionSince_ms_ = now_ms;
  }
  if (InAlarm(now_ms)) {
    infusing_ = false;
  }
}

void CAlarisEmulator::Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
  Tick(now_ms);
  if (now_ms < offUntil_ms_) {
    return;
  }
  input_.append(bytes.begin(), bytes.end());
  while (!input_.empty() && TakeFrame(now_ms)) {
  }
  if (input_.size() > kLongestInput) {
    input_.clear();
  }
}

// Handles the frame at the front of the input; false while it has not fully arrived.
bool CAlarisEmulator::TakeFrame(std::int64_t now_ms) {
  const bool asHex = input_.front() == '7';
  if (!asHex && static_cast<std::uint8_t>(input_.front()) != alaris::kFlag) {
    input_.erase(0, 1);
    return true;
  }
  const alaris::ScanResult scan = asHex ? alaris::ScanHexFrame(input_) : alaris::ScanFrame(input_);
  if (scan.kind == alaris::ScanResult::Kind::kNeedMore) {
    return false;
  }
  if (scan.kind == alaris::ScanResult::Kind::kInvalid) {
    input_.erase(0, 1);
    return true;
  }
  input_.erase(0, scan.length);
  const double address = Number("address", now_ms);
  if (scan.address == static_cast<std::uint8_t>(std::clamp(address, 0.0, 255.0))) {
    Reply(Answer(scan.text, now_ms), asHex, now_ms);
  }
  return true;
}

std::string CAlarisEmulator::Answer(std::string_view text, std::int64_t now_ms) {
  std::string_view head;
  std::string_view argument;
  SplitCommand(text, head, argument);
  const std::string reply(head);
  char number[48];
  if (head == "0,ST ") {
    return Status(now_ms);
  }
  if (head == "0,RT ") {
    std::snprintf(number, sizeof number, "= %.1fml/h", infusing_ ? rate_ml_h_ : 0.0);
    return reply + number;
  }
  if (head == "0,VI ") {
    std::snprintf(number, sizeof number, "= %.2fml", volume_ml_);
    return reply + number;
  }
  if (head == "0,AL ") {
    return reply + (InAlarm(now_ms) ? "= ALARM" : "= NONE");
  }
  if (FaultActive(FaultKind::kNak, now_ms)) {
    return reply + std::string(kRefused);
  }
  return reply + Command(head, argument, now_ms);
}

// A command that moves the pump or its control: its acknowledgement.
std::string CAlarisEmulator::Command(std::string_view head, std::string_view argument,
                                     std::int64_t now_ms) {
  if (head == "0,CON ") {
    control_ = true;
    return std::string(kAccepted);
  }
  if (head == "0,MON " || head == "0,DISC ") {
    control_ = false;
    return std::string(kAccepted);
  }
  if (head == "0,DC " || head == "0,DO ") {
    return std::string(kAccepted);
  }
  if (!control_) {
    return std::string(kRefused);
  }
  const std::optional<double> rate = ParseNumber(argument);
  if (head == "0,SR ") {
    if (!InAlarm(now_ms) && !FaultActive(FaultKind::kUnseated, now_ms) && rate_ml_h_ > 0.0) {
      infusing_ = true;
    }
  } else if (head == "0,SS ") {
    infusing_ = false;
  } else if (head == "0,VC ") {
    volume_ml_ = 0.0;
  } else if (head == "0,RS " || head == "0,TR ") {
    const bool titrating = head == "0,TR ";
    if (!rate || *rate < 0.0 || *rate > Number("max_rate", now_ms) ||
        (titrating && Number("titration", now_ms) < 0.5)) {
      return std::string(kRefused);
    }
    rate_ml_h_ = *rate;
  } else {
    return std::string(kRefused);
  }
  return std::string(kAccepted);
}

std::string CAlarisEmulator::Status(std::int64_t now_ms) const {
  std::string status = std::string("0,ST = ") + (infusing_ ? "INFUSING" : "ON HOLD");
  if (FaultActive(FaultKind::kBattery, now_ms)) {
    status += " LOW BAT";
  }
  if (InAlarm(now_ms)) {
    status += " ALARM";
  }
  return status;
}

void CAlarisEmulator::Reply(std::string_view text, bool asHex, std::int64_t now_ms) {
  const auto address = static_cast<std::uint8_t>(std::clamp(Number("address", now_ms), 0.0, 255.0));
  std::string frame = alaris::BuildFrame(address, text);
  if (FaultActive(FaultKind::kChecksum, now_ms)) {
    frame[frame.size() - 2] = static_cast<char>(frame[frame.size() - 2] ^ 0x01);
  }
  if (asHex) {
    frame = alaris::ToHexText(frame);
  }
  SendFrame({frame.begin(), frame.end()}, now_ms);
}

std::string CAlarisEmulator::Summary() const {
  return DeliveredSummary("delivered_ml", delivered_ml_);
}

}  // namespace devsim
