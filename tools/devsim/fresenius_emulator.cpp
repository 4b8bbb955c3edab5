#include "devsim/fresenius_emulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/pumps/fresenius_protocol.h"

namespace devsim {
namespace {

constexpr std::array<ValueSpec, 3> kValues = {{
    {"pumps", "6", "pumps on the base, at addresses 1 to this (1-7)"},
    {"max_rate", "1200", "the highest rate each pump accepts, ml/h"},
    {"identity", "FRESENIUS BASE A", "the base's 16-character identity"},
}};

constexpr std::array<FaultKind, 14> kFaults = {
    FaultKind::kSilence,  FaultKind::kGarbage, FaultKind::kChecksum,   FaultKind::kSplit,
    FaultKind::kCutOff,   FaultKind::kNak,     FaultKind::kVolumeBack, FaultKind::kReboot,
    FaultKind::kAlarm,    FaultKind::kStall,   FaultKind::kOcclusion,  FaultKind::kKeypad,
    FaultKind::kUnseated, FaultKind::kBattery};

constexpr std::size_t kIdentityLength = 16;
constexpr std::uint16_t kOcclusionWord = 0x0040;
constexpr std::uint8_t kLowBatteryPreAlarm = 0x04;
constexpr long kHighestTotal_ul = 0xFFFFFF;
constexpr char kNakReason = '5';

std::string Info(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "I;%02X", code & 0xFF);
  return text;
}

// The rate of "PR;hhhh" in ml/h; -1 when the field is not four hexadecimal digits.
double RateField(std::string_view field) {
  if (field.size() != 4) {
    return -1.0;
  }
  unsigned tenths = 0;
  for (const char c : field) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) {
      return -1.0;
    }
    tenths = tenths * 16 + static_cast<unsigned>(digit);
  }
  return tenths / 10.0;
}

}  // namespace

CFreseniusEmulator::CFreseniusEmulator(EmulatorSetup setup)
    : CDeviceEmulator(std::move(setup), DeviceLine{19200, 10}) {
  const double count = std::clamp(Number("pumps", 0), 0.0, 7.0);
  for (int address = 1; address <= static_cast<int>(count); ++address) {
    pumps_[static_cast<std::size_t>(address)].present = true;
  }
}

std::span<const ValueSpec> CFreseniusEmulator::Values() const {
  return kValues;
}

std::span<const FaultKind> CFreseniusEmulator::Faults() const {
  return kFaults;
}

void CFreseniusEmulator::Tick(std::int64_t now_ms) {
  Advance(now_ms);
  ApplyFaults(now_ms);
  if (now_ms < offUntil_ms_) {
    return;
  }
  if (now_ms >= nextPoll_ms_) {
    SendControl(fresenius::kEnq, now_ms);
    nextPoll_ms_ = now_ms + kPollInterval_ms;
  }
  SendPending(now_ms);
}

void CFreseniusEmulator::Advance(std::int64_t now_ms) {
  const std::int64_t elapsed_ms = now_ms - lastAdvance_ms_;
  lastAdvance_ms_ = now_ms;
  if (elapsed_ms <= 0 || occlusionSince_ms_ >= 0) {
    return;
  }
  for (Pump& pump : pumps_) {
    if (pump.infusing) {
      const double step_ml = VolumeAtRate_ml(pump.rate_ml_h, elapsed_ms);
      pump.total_ml += step_ml;
      pump.delivered_ml += step_ml;
    }
  }
}

bool CFreseniusEmulator::Alarmed(std::int64_t now_ms) const {
  return FaultActive(FaultKind::kAlarm, now_ms) ||
         (occlusionSince_ms_ >= 0 && now_ms - occlusionSince_ms_ >= kOcclusionAlarmDelay_ms);
}

void CFreseniusEmulator::ApplyFaults(std::int64_t now_ms) {
  const std::optional<Fault> reboot = TakeFault(FaultKind::kReboot, now_ms);
  const bool volumeBack = TakeFault(FaultKind::kVolumeBack, now_ms).has_value();
  const bool stall = TakeFault(FaultKind::kStall, now_ms).has_value();
  const bool keypad = TakeFault(FaultKind::kKeypad, now_ms).has_value();
  if (!FaultActive(FaultKind::kOcclusion, now_ms)) {
    occlusionSince_ms_ = -1;
  } else if (occlusionSince_ms_ < 0) {
    occlusionSince_ms_ = now_ms;
  }
  const bool alarmed = Alarmed(now_ms);
  for (Pump& pump : pumps_) {
    if (reboot) {
      pump.connected = pump.remote = pump.infusing = false;
      pump.rate_ml_h = pump.total_ml = 0.0;
    }
    if (volumeBack) {
      pump.total_ml = std::max(0.0, pump.total_ml - kVolumeBack_ml);
    }
    if (stall || alarmed) {
      pump.infusing = false;
    }
    if (keypad) {
      pump.remote = false;
    }
  }
  if (reboot) {
    offUntil_ms_ = reboot->end_ms;
    outgoing_.clear();
    frame_.clear();
    receiveState_ = 0;
  }
}

void CFreseniusEmulator::Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
  Tick(now_ms);
  if (now_ms < offUntil_ms_) {
    return;
  }
  for (const std::uint8_t byte : bytes) {
    const char c = static_cast<char>(byte);
    if (c == fresenius::kStx) {
      receiveState_ = 1;
      frame_.clear();
    } else if (c == fresenius::kEtx && receiveState_ == 1) {
      receiveState_ = 0;
      const std::optional<fresenius::LinkFrame> frame = fresenius::CheckFrame(frame_);
      if (FaultActive(FaultKind::kNak, now_ms)) {
        SendControl(fresenius::kNak, now_ms);
        SendControl(kNakReason, now_ms);
      } else if (!frame) {
        SendControl(fresenius::kNak, now_ms);
        SendControl(' ', now_ms);
      } else {
        SendControl(fresenius::kAck, now_ms);
        QueueAnswer(frame->address, Answer(frame->address, frame->text, now_ms), now_ms);
      }
    } else if (c == fresenius::kAck && !outgoing_.empty() && outgoing_.front().sent_ms >= 0) {
      outgoing_.pop_front();
    } else if (c == fresenius::kNak && !outgoing_.empty()) {
      outgoing_.front().sent_ms = -1;  // send again at once while sends remain
    } else if (receiveState_ == 1) {
      if (frame_.size() >= fresenius::kReceiveBufferSize) {
        receiveState_ = 0;
      } else {
        frame_.push_back(c);
      }
    }
  }
  SendPending(now_ms);
}

std::string CFreseniusEmulator::Answer(int address, std::string_view command, std::int64_t now_ms) {
  if (address == fresenius::kBaseAddress) {
    if (command.substr(0, 2) == "DC") {
      std::string identity = Text("identity", now_ms);
      identity.resize(kIdentityLength, ' ');
      return "C1" + identity + "00";
    }
    return "C";
  }
  if (address < 0 || address >= kSlots || !pumps_[static_cast<std::size_t>(address)].present) {
    return {};
  }
  return PumpAnswer(pumps_[static_cast<std::size_t>(address)], command, now_ms);
}

std::string CFreseniusEmulator::PumpAnswer(Pump& pump, std::string_view command,
                                           std::int64_t now_ms) {
  char field[16];
  if (command == "DC") {
    pump.connected = true;
    return "C";
  }
  if (command == "FC") {
    pump.connected = pump.remote = false;
    return "C";
  }
  if (!pump.connected) {
    return Info(fresenius::kInfoNotConnected);
  }
  if (command == "MO;2" || command == "MO;1") {
    pump.remote = command == "MO;2";
    return "C";
  }
  if (command.substr(0, 3) == "PR;") {
    const double rate_ml_h = RateField(command.substr(3));
    if (!pump.remote) {
      return Info(fresenius::kInfoNotRemote);
    }
    if (rate_ml_h < 0.0 || rate_ml_h > Number("max_rate", now_ms)) {
      return Info(fresenius::kInfoRateRefused);
    }
    pump.rate_ml_h = rate_ml_h;
    pump.infusing = rate_ml_h > 0.0 && !Alarmed(now_ms);
    return "C";
  }
  if (command == "PO") {
    if (!pump.remote) {
      return Info(fresenius::kInfoNotRemote);
    }
    pump.infusing = false;
    return "C";
  }
  if (command == "RV") {
    pump.total_ml = 0.0;
    return "C";
  }
  if (command == "LE;r") {
    const long microlitres = std::min(std::lround(pump.total_ml * 1000.0), kHighestTotal_ul);
    std::snprintf(field, sizeof field, "r%06lX", microlitres);
    return field;
  }
  if (command == "LE;ceab") {
    return StatusFields(pump, now_ms);
  }
  if (command == "LE;dceab") {
    std::snprintf(field, sizeof field, "d%04X",
                  static_cast<unsigned>(std::lround(pump.rate_ml_h * 10.0)) & 0xFFFFu);
    return field + StatusFields(pump, now_ms);
  }
  return Info(0x01);
}

std::string CFreseniusEmulator::StatusFields(const Pump& pump, std::int64_t now_ms) const {
  int status = 0;
  int preAlarm = 0;
  std::uint16_t alarm = 0;
  if (pump.infusing) {
    status |= fresenius::kStatusInfusing;
  }
  if (pump.remote) {
    status |= fresenius::kStatusPcControl;
  }
  if (Alarmed(now_ms)) {
    status |= 0x02;
    alarm = occlusionSince_ms_ >= 0 ? kOcclusionWord : 0;
  }
  if (FaultActive(FaultKind::kBattery, now_ms)) {
    status |= fresenius::kStatusPreAlarm | fresenius::kStatusBatteryOperation;
    preAlarm = kLowBatteryPreAlarm;
  }
  const int control = FaultActive(FaultKind::kUnseated, now_ms) ? 1 : 0;
  char fields[32];
  std::snprintf(fields, sizeof fields, "c%02X;%02Xa%04Xb%02X", status, control, alarm, preAlarm);
  return fields;
}

void CFreseniusEmulator::QueueAnswer(int address, const std::string& text, std::int64_t now_ms) {
  std::string frame = fresenius::BuildLinkFrame(address, text);
  if (frame.empty() || outgoing_.size() >= kLongestQueue) {
    return;
  }
  if (FaultActive(FaultKind::kChecksum, now_ms)) {
    // The second checksum digit, one off (and still a hexadecimal digit).
    char& digit = frame[frame.size() - 2];
    digit = digit == '0' ? '1' : '0';
  }
  outgoing_.push_back({frame, kSends, -1});
}

void CFreseniusEmulator::SendPending(std::int64_t now_ms) {
  while (!outgoing_.empty()) {
    Outgoing& next = outgoing_.front();
    if (next.sent_ms >= 0 && now_ms - next.sent_ms < kAckWait_ms) {
      return;
    }
    if (next.sendsLeft == 0) {
      outgoing_.pop_front();
      continue;
    }
    --next.sendsLeft;
    next.sent_ms = now_ms;
    SendFrame({next.frame.begin(), next.frame.end()}, now_ms);
    return;
  }
}

void CFreseniusEmulator::SendControl(char control, std::int64_t now_ms) {
  SendFrame({static_cast<std::uint8_t>(control)}, now_ms);
}

std::optional<double> CFreseniusEmulator::DeliveredVolume_ml() const {
  double delivered_ml = 0.0;
  for (int address = 1; address < kSlots; ++address) {
    const Pump& pump = PumpAt(address);
    delivered_ml += pump.present ? pump.delivered_ml : 0.0;
  }
  return delivered_ml;
}

std::string CFreseniusEmulator::Summary() const {
  std::string summary;
  for (int address = 1; address < kSlots; ++address) {
    const Pump& pump = PumpAt(address);
    if (pump.present && pump.delivered_ml > 0.0) {
      summary +=
          (summary.empty() ? "" : " ") +
          DeliveredSummary("pump" + std::to_string(address) + "_delivered_ml", pump.delivered_ml);
    }
  }
  return summary;
}

}  // namespace devsim
