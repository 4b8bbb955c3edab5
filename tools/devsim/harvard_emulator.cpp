#include "devsim/harvard_emulator.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "devsim/value_script.h"

namespace devsim {
namespace {

constexpr std::array<ValueSpec, 1> kValues = {{
    {"max_rate", "1300", "the highest rate the pump accepts, ml/h"},
}};

constexpr std::array<FaultKind, 9> kFaults = {
    FaultKind::kSilence, FaultKind::kGarbage, FaultKind::kSplit,
    FaultKind::kCutOff,  FaultKind::kNak,     FaultKind::kVolumeBack,
    FaultKind::kReboot,  FaultKind::kStall,   FaultKind::kOcclusion};

constexpr std::string_view kOutOfRange = "OOR";
constexpr char kUnknownPrompt = '?';

// The 8 characters of a query's number: four decimals while they fit.
std::string DataField(double value) {
  char field[32];
  std::snprintf(field, sizeof field, value < 999.99995 ? "%8.4f" : "%8.3f",
                std::clamp(value, 0.0, 9999.999));
  return field;
}

}  // namespace

CHarvardEmulator::CHarvardEmulator(EmulatorSetup setup)
    : CDeviceEmulator(std::move(setup), DeviceLine{9600, 11}) {}

std::span<const ValueSpec> CHarvardEmulator::Values() const {
  return kValues;
}

std::span<const FaultKind> CHarvardEmulator::Faults() const {
  return kFaults;
}

void CHarvardEmulator::Tick(std::int64_t now_ms) {
  Advance(now_ms);
  ApplyFaults(now_ms);
}

void CHarvardEmulator::Advance(std::int64_t now_ms) {
  const std::int64_t elapsed_ms = now_ms - lastAdvance_ms_;
  lastAdvance_ms_ = now_ms;
  if (elapsed_ms <= 0 || state_ != State::kInfusing || occlusionSince_ms_ >= 0) {
    return;
  }
  double step_ml = VolumeAtRate_ml(rate_ml_h_, elapsed_ms);
  if (target_ml_ > 0.0 && volume_ml_ + step_ml >= target_ml_) {
    step_ml = std::max(0.0, target_ml_ - volume_ml_);
    state_ = State::kStopped;  // the target is reached: the pump stops by itself
  }
  volume_ml_ += step_ml;
  // What ran backwards (the pusher pulled back for a new syringe) never reached the patient.
  (reverse_ ? withdrawn_ml_ : delivered_ml_) += step_ml;
}

void CHarvardEmulator::ApplyFaults(std::int64_t now_ms) {
  if (const std::optional<Fault> reboot = TakeFault(FaultKind::kReboot, now_ms)) {
    offUntil_ms_ = reboot->end_ms;
    state_ = State::kStopped;
    reverse_ = false;
    rate_ml_h_ = diameter_mm_ = target_ml_ = volume_ml_ = 0.0;
    input_.clear();
  }
  if (TakeFault(FaultKind::kVolumeBack, now_ms)) {
    volume_ml_ = std::max(0.0, volume_ml_ - kVolumeBack_ml);
  }
  if (TakeFault(FaultKind::kStall, now_ms) && state_ != State::kStopped) {
    state_ = State::kStalled;
  }
  if (!FaultActive(FaultKind::kOcclusion, now_ms)) {
    occlusionSince_ms_ = -1;
  } else if (occlusionSince_ms_ < 0 && state_ == State::kInfusing) {
    occlusionSince_ms_ = now_ms;
  } else if (occlusionSince_ms_ >= 0 && now_ms - occlusionSince_ms_ >= kOcclusionStallDelay_ms) {
    state_ = State::kStalled;
  }
}

void CHarvardEmulator::Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
  Tick(now_ms);
  if (now_ms < offUntil_ms_) {
    return;
  }
  for (const std::uint8_t byte : bytes) {
    if (byte == '\r') {
      HandleLine(input_, now_ms);
      input_.clear();
    } else if (byte != '\n' && input_.size() < kLongestLine) {
      input_.push_back(static_cast<char>(byte));
    }
  }
}

void CHarvardEmulator::HandleLine(std::string_view line, std::int64_t now_ms) {
  if (line.empty()) {
    return;
  }
  if (FaultActive(FaultKind::kNak, now_ms)) {
    Reply(std::string(1, kUnknownPrompt), now_ms);
    return;
  }
  const std::size_t blank = line.find(' ');
  const std::string_view name = line.substr(0, blank);
  const std::string_view value =
      blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  Reply(Answer(name, value, now_ms), now_ms);
}

char CHarvardEmulator::Prompt() const {
  switch (state_) {
    case State::kInfusing:
      return reverse_ ? '<' : '>';
    case State::kStalled:
      return '*';
    case State::kStopped:
      break;
  }
  return ':';
}

// The reply's data (with its CR LF) and prompt for one command line.
std::string CHarvardEmulator::Answer(std::string_view name, std::string_view value,
                                     std::int64_t now_ms) {
  const std::optional<double> number = ParseNumber(value);
  const auto query = [this](double field) { return DataField(field) + "\r\n" + Prompt(); };
  // RUN pumps forward (infuses), REV backwards (withdraws, as when the pusher is pulled back
  // for a new syringe), each at the rate set.
  if (name == "RUN" || name == "REV") {
    reverse_ = name == "REV";
    state_ = rate_ml_h_ > 0.0 ? State::kInfusing : State::kStopped;
  } else if (name == "STP") {
    state_ = State::kStopped;
  } else if (name == "CLV") {
    volume_ml_ = 0.0;
  } else if (name == "CLT") {
    target_ml_ = 0.0;
  } else if (name == "KEY") {
  } else if (name == "MLH" && number) {
    if (*number > Number("max_rate", now_ms) || *number < 0.0) {
      return std::string(kOutOfRange) + "\r\n" + Prompt();
    }
    rate_ml_h_ = *number;
  } else if (name == "MMD" && number) {
    diameter_mm_ = *number;
  } else if (name == "MLT" && number) {
    target_ml_ = std::max(0.0, *number);
  } else if (name == "DIA") {
    return query(diameter_mm_);
  } else if (name == "RAT") {
    return query(rate_ml_h_);
  } else if (name == "VOL") {
    return query(volume_ml_);
  } else if (name == "TAR") {
    return query(target_ml_);
  } else if (name == "VER") {
    return std::string("  22 2.0") + "\r\n" + Prompt();
  } else if (name == "RNG") {
    return std::string("ML/H") + "\r\n" + Prompt();
  } else {
    return std::string(1, kUnknownPrompt);
  }
  return std::string(1, Prompt());
}

void CHarvardEmulator::Reply(std::string_view data, std::int64_t now_ms) {
  const std::string reply = "\r\n" + std::string(data);
  SendFrame({reply.begin(), reply.end()}, now_ms);
}

std::string CHarvardEmulator::Summary() const {
  return DeliveredSummary("delivered_ml", delivered_ml_) + " " +
         DeliveredSummary("withdrawn_ml", withdrawn_ml_);
}

}  // namespace devsim
