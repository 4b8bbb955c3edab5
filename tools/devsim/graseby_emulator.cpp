#include "devsim/graseby_emulator.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "devices/pumps/graseby_protocol.h"

namespace devsim {
namespace {

constexpr std::array<ValueSpec, 1> kValues = {{
    {"max_rate", "1200", "the highest rate the pump accepts, ml/h"},
}};

constexpr std::array<FaultKind, 13> kFaults = {
    FaultKind::kSilence, FaultKind::kGarbage, FaultKind::kChecksum,   FaultKind::kSplit,
    FaultKind::kCutOff,  FaultKind::kNak,     FaultKind::kVolumeBack, FaultKind::kReboot,
    FaultKind::kAlarm,   FaultKind::kStall,   FaultKind::kOcclusion,  FaultKind::kKeypad,
    FaultKind::kUnseated};

constexpr std::string_view kOk = "OK";
constexpr std::string_view kRefused = "CE";
constexpr std::string_view kNotUnderstood = "ER";
constexpr std::size_t kNameLength = 4;
// The rate field holds at most this many digits; the total is sent in at least four.
constexpr std::size_t kLongestRateField = 6;
constexpr long long kHighestTotalTenths = 9999999;

std::string_view StateWord(CGrasebyEmulator::State state) {
  return graseby::kStateWords[static_cast<std::size_t>(state)];
}

// The tenths of ml/h of a rate field; -1 when it is missing or not all digits.
long long RateField(std::string_view field) {
  if (field.empty() || field.size() > kLongestRateField) {
    return -1;
  }
  long long tenths = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') {
      return -1;
    }
    tenths = tenths * 10 + (c - '0');
  }
  return tenths;
}

}  // namespace

CGrasebyEmulator::CGrasebyEmulator(EmulatorSetup setup)
    : CDeviceEmulator(std::move(setup), DeviceLine{9600, 10}) {}

std::span<const ValueSpec> CGrasebyEmulator::Values() const {
  return kValues;
}

std::span<const FaultKind> CGrasebyEmulator::Faults() const {
  return kFaults;
}

void CGrasebyEmulator::Tick(std::int64_t now_ms) {
  Advance(now_ms);
  ApplyKeypad(now_ms);
}

void CGrasebyEmulator::Advance(std::int64_t now_ms) {
  const std::int64_t elapsed_ms = now_ms - lastAdvance_ms_;
  lastAdvance_ms_ = now_ms;
  if (elapsed_ms <= 0 || state_ != State::kInfusing || Occluded(now_ms)) {
    return;
  }
  const double volume_ml = VolumeAtRate_ml(rate_ml_h_, elapsed_ms);
  delivered_ml_ += volume_ml;
  total_ml_ += volume_ml;
}

bool CGrasebyEmulator::Occluded(std::int64_t now_ms) const {
  return occlusionSince_ms_ >= 0 && now_ms >= occlusionSince_ms_;
}

void CGrasebyEmulator::ApplyKeypad(std::int64_t now_ms) {
  if (const std::optional<Fault> reboot = TakeFault(FaultKind::kReboot, now_ms)) {
    offUntil_ms_ = reboot->end_ms;
    state_ = State::kStandby;
    rate_ml_h_ = 0.0;
    total_ml_ = 0.0;
    input_.clear();
  }
  if (TakeFault(FaultKind::kVolumeBack, now_ms)) {
    total_ml_ = std::max(0.0, total_ml_ - kVolumeBack_ml);
  }
  if (TakeFault(FaultKind::kStall, now_ms) && state_ == State::kInfusing) {
    state_ = State::kStandby;
  }
  if (!FaultActive(FaultKind::kOcclusion, now_ms)) {
    occlusionSince_ms_ = -1;
  } else if (occlusionSince_ms_ < 0 && state_ == State::kInfusing) {
    occlusionSince_ms_ = now_ms;
  }
  const bool occlusionAlarm =
      occlusionSince_ms_ >= 0 && now_ms - occlusionSince_ms_ >= kOcclusionAlarmDelay_ms;
  if (FaultActive(FaultKind::kAlarm, now_ms) || occlusionAlarm) {
    state_ = State::kAlarm;
  } else if (state_ == State::kAlarm) {
    state_ = State::kStandby;  // cleared on the pump's keypad
  }
}

void CGrasebyEmulator::Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
  Tick(now_ms);
  if (Off(now_ms)) {
    return;
  }
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  while (!input_.empty()) {
    const graseby::FrameScan scan = graseby::ScanReply(input_);
    if (scan.status == graseby::FrameStatus::kNeedMore) {
      if (input_.size() > kLongestInput) {
        input_.clear();
      }
      return;
    }
    if (scan.status == graseby::FrameStatus::kInvalid) {
      input_.erase(input_.begin());
      continue;
    }
    const std::vector<std::uint8_t> frame(
        input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(scan.length));
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(scan.length));
    HandleFrame(frame, now_ms);
  }
}

void CGrasebyEmulator::HandleFrame(std::span<const std::uint8_t> frame, std::int64_t now_ms) {
  if (!graseby::ReplyChecksumMatches(frame)) {
    return;
  }
  const std::string_view body = graseby::ReplyBody(frame);
  if (FaultActive(FaultKind::kNak, now_ms)) {
    Reply(kNotUnderstood, body.substr(0, kNameLength), {}, now_ms);
    return;
  }
  Answer(body, now_ms);
}

void CGrasebyEmulator::Answer(std::string_view body, std::int64_t now_ms) {
  const std::string_view name = body.substr(0, kNameLength);
  const std::string_view field = body.size() > kNameLength ? body.substr(kNameLength) : "";
  const bool alarm = state_ == State::kAlarm;
  const bool keypad = FaultActive(FaultKind::kKeypad, now_ms) && state_ == State::kInfusing;
  if (name == "STRT") {
    if (!alarm && state_ == State::kStandby && FaultActive(FaultKind::kUnseated, now_ms)) {
      Reply(kRefused, name, {}, now_ms);
      return;
    }
    if (!alarm) {
      state_ = State::kInfusing;
    }
    Reply(kOk, name, {}, now_ms);
  } else if (name == "STOP") {
    if (keypad) {
      Reply(kRefused, name, {}, now_ms);
      return;
    }
    if (!alarm) {
      state_ = State::kStandby;
    }
    Reply(kOk, name, {}, now_ms);
  } else if (name == "CHGR") {
    const long long tenths = RateField(field);
    if (tenths < 0) {
      Reply(kNotUnderstood, name, {}, now_ms);
    } else if (keypad || static_cast<double>(tenths) / 10.0 > Number("max_rate", now_ms)) {
      Reply(kRefused, name, {}, now_ms);
    } else {
      rate_ml_h_ = static_cast<double>(tenths) / 10.0;
      Reply(kOk, name, {}, now_ms);
    }
  } else if (name == "CHKR") {
    const long long tenths = RateField(field);
    if (tenths < 0) {
      Reply(kNotUnderstood, name, {}, now_ms);
      return;
    }
    const bool matches = std::llround(rate_ml_h_ * 10.0) == tenths;
    Reply(state_ == State::kInfusing && (keypad || !matches) ? kRefused : kOk, name, {}, now_ms);
  } else if (name == "TOTL") {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%04lld",
                  std::min(std::llround(total_ml_ * 10.0), kHighestTotalTenths));
    Reply(kOk, name, digits, now_ms);
  } else if (name == "ZTOT") {
    total_ml_ = 0.0;
    zeroed_ = true;
    Reply(kOk, name, {}, now_ms);
  } else if (name == "CHCK") {
    Reply(kOk, name, {}, now_ms);
  } else if (name == "GETR") {
    Reply(kOk, name, std::to_string(std::llround(rate_ml_h_ * 10.0)), now_ms);
  } else {
    Reply(kNotUnderstood, name, {}, now_ms);
  }
}

void CGrasebyEmulator::Reply(std::string_view ack, std::string_view name, std::string_view data,
                             std::int64_t now_ms) {
  std::string frame(1, graseby::kFrameStart);
  frame.append(ack).append(name).append(StateWord(state_)).append(data);
  frame.push_back(graseby::kFrameEnd);
  std::uint8_t checksum = graseby::Checksum(frame);
  if (FaultActive(FaultKind::kChecksum, now_ms)) {
    ++checksum;
  }
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", checksum);
  frame.append(digits, 2);
  frame.push_back(graseby::kCarriageReturn);
  SendFrame({frame.begin(), frame.end()}, now_ms);
}

// Beside what left the syringe since power-on, what the pump has counted since the computer
// last zeroed its total: the syringe change zeroes it after the purge, so the line's priming
// and the probes of the highest rate are delivered but never counted for the session.
std::string CGrasebyEmulator::Summary() const {
  std::string summary = DeliveredSummary("delivered_ml", delivered_ml_);
  if (zeroed_) {
    summary += " " + DeliveredSummary("counted_ml", total_ml_);
  }
  return summary;
}

}  // namespace devsim
