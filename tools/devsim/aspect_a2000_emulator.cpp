#include "devsim/aspect_a2000_emulator.h"

#include <algorithm>
#include <cmath>

#include "devices/monitors/aspect_a2000_protocol.h"

namespace devsim {
namespace {

constexpr std::array<ValueSpec, 10> kValues = {{
    {"revision", "1.06", "serial-port revision major.minor (1.04, 1.06 and 1.07 are read)"},
    {"interval", "1", "seconds between processed-variables messages"},
    {"bis", "45", "BIS (also BIS Alt and BIS Alt2)"},
    {"sef", "15", "SEF 95, Hz"},
    {"emg", "30", "EMG low, dB"},
    {"sr", "0", "burst-suppression ratio, %"},
    {"sqi", "95", "BIS quality, %"},
    {"totpow", "60", "total power, dB"},
    {"artifact", "0", "artefact bit field (decimal)"},
    {"serial", "123456", "serial number"},
}};

constexpr std::array<FaultKind, 8> kFaults = {
    FaultKind::kSilence, FaultKind::kGarbage, FaultKind::kChecksum, FaultKind::kSplit,
    FaultKind::kCutOff,  FaultKind::kNak,     FaultKind::kRevision, FaultKind::kReboot};

constexpr std::uint32_t kHandshakeId = 116;
constexpr std::uint32_t kRevisionRequestId = 1004;
constexpr double kShortestInterval_s = 0.1;
constexpr std::array<std::uint8_t, 2> kUnsupportedRevision = {1, 5};

// "1.06" as its two bytes; the unsupported 1.05 for anything else.
std::array<std::uint8_t, 2> RevisionBytes(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) {
    return kUnsupportedRevision;
  }
  const std::string major = text.substr(0, dot);
  const std::string minor = text.substr(dot + 1);
  const auto allDigits = [](const std::string& part) {
    return part.size() <= 3 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!allDigits(major) || !allDigits(minor)) {
    return kUnsupportedRevision;
  }
  return {static_cast<std::uint8_t>(std::min(std::stoi(major), 255)),
          static_cast<std::uint8_t>(std::min(std::stoi(minor), 255))};
}

std::uint64_t Scaled(double value, double scale) {
  const double scaled = std::clamp(std::round(value * scale), -32768.0, 32767.0);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
}

}  // namespace

CAspectA2000Emulator::CAspectA2000Emulator(EmulatorSetup setup)
    : CDeviceEmulator(std::move(setup), DeviceLine{57600, 10}) {}

std::span<const ValueSpec> CAspectA2000Emulator::Values() const {
  return kValues;
}

std::span<const FaultKind> CAspectA2000Emulator::Faults() const {
  return kFaults;
}

void CAspectA2000Emulator::Tick(std::int64_t now_ms) {
  if (TakeFault(FaultKind::kReboot, now_ms)) {
    handshaken_ = false;
    input_.Clear();
  }
  if (!handshaken_ || now_ms < nextFrame_ms_) {
    return;
  }
  SendMessage(a2000::kProcessedVariablesId, ProcessedVariablesPayload(now_ms), now_ms);
  const double interval_s = std::max(Number("interval", now_ms), kShortestInterval_s);
  nextFrame_ms_ = std::max(nextFrame_ms_ + static_cast<std::int64_t>(interval_s * 1000.0), now_ms);
}

void CAspectA2000Emulator::Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
  input_.Feed(
      bytes, [](std::span<const std::uint8_t> held) { return a2000::FrameStartOffset(held); },
      [](std::span<const std::uint8_t> held) { return a2000::ScanFrame(held); },
      [this, now_ms](std::span<const std::uint8_t> frame) { HandleFrame(frame, now_ms); });
}

void CAspectA2000Emulator::HandleFrame(std::span<const std::uint8_t> frame, std::int64_t now_ms) {
  const a2000::ReceivedFrame received = a2000::ReadFrame(frame);
  if (received.type != a2000::kTypeData) {
    return;
  }
  if (FaultActive(FaultKind::kNak, now_ms)) {
    SendShort(received.sequenceId, a2000::kTypeNack, now_ms);
    return;
  }
  SendShort(received.sequenceId, a2000::kTypeAck, now_ms);
  if (received.messageId == kHandshakeId && !handshaken_) {
    handshaken_ = true;
    nextFrame_ms_ = now_ms;
  } else if (received.messageId == kRevisionRequestId) {
    SendMessage(a2000::kRevisionId, RevisionPayload(now_ms), now_ms);
  }
}

void CAspectA2000Emulator::SendMessage(std::uint32_t messageId,
                                       std::span<const std::uint8_t> payload, std::int64_t now_ms) {
  const std::size_t kind = a2000::FindMessageKind(messageId).value_or(0);
  std::vector<std::uint8_t> frame = a2000::BuildDataMessage(
      kind, NextSequenceId(), messageSequences_[kind]++, payload, a2000::ChecksumRule::kReceiver);
  if (FaultActive(FaultKind::kChecksum, now_ms)) {
    frame.back() ^= 0x01;
  }
  SendFrame(std::move(frame), now_ms);
}

void CAspectA2000Emulator::SendShort(std::uint16_t sequenceId, std::uint16_t type,
                                     std::int64_t now_ms) {
  std::vector<std::uint8_t> frame = a2000::BuildShortMessage(sequenceId, type);
  if (FaultActive(FaultKind::kChecksum, now_ms)) {
    frame.back() ^= 0x01;
  }
  SendFrame(std::move(frame), now_ms);
}

std::vector<std::uint8_t> CAspectA2000Emulator::ProcessedVariablesPayload(
    std::int64_t now_ms) const {
  std::vector<std::uint8_t> payload(a2000::kProcessedVariablesBytes, 0);
  // DSC and PIC present and legal, two channels, unit gain, impedances in range.
  PutLittleEndian(payload, 0, 1, 1);
  PutLittleEndian(payload, 1, 1, 1);
  PutLittleEndian(payload, 2, 1, 1);
  PutLittleEndian(payload, 3, 1, 1);
  PutLittleEndian(payload, 4, 2, 2);
  PutLittleEndian(payload, 8, 1, 4);
  PutLittleEndian(payload, 12, 1, 4);
  PutLittleEndian(payload, 20, 1, 4);
  PutLittleEndian(payload, 24, 5, 2);
  PutLittleEndian(payload, 28, 5, 2);
  const double bis = Number("bis", now_ms);
  const double artifact = std::clamp(Number("artifact", now_ms), 0.0, 4294967295.0);
  for (std::size_t k = 0; k < a2000::kChannelCount; ++k) {
    const std::size_t block = a2000::kHeaderFieldsBytes + k * a2000::kChannelBlockBytes;
    PutLittleEndian(payload, block + 0, Scaled(Number("sr", now_ms), 10.0), 2);
    PutLittleEndian(payload, block + 2, Scaled(Number("sef", now_ms), 100.0), 2);
    PutLittleEndian(payload, block + 6, Scaled(bis, 10.0), 2);
    PutLittleEndian(payload, block + 8, Scaled(bis, 10.0), 2);
    PutLittleEndian(payload, block + 10, Scaled(bis, 10.0), 2);
    PutLittleEndian(payload, block + 12, Scaled(Number("totpow", now_ms), 100.0), 2);
    PutLittleEndian(payload, block + 14, Scaled(Number("emg", now_ms), 100.0), 2);
    PutLittleEndian(payload, block + 16,
                    static_cast<std::uint32_t>(
                        std::lround(std::clamp(Number("sqi", now_ms), 0.0, 100.0) * 10.0)),
                    4);
    PutLittleEndian(payload, block + 20, static_cast<std::uint32_t>(artifact), 4);
  }
  return payload;
}

std::vector<std::uint8_t> CAspectA2000Emulator::RevisionPayload(std::int64_t now_ms) const {
  std::vector<std::uint8_t> payload(a2000::kRevisionBytes, 0);
  const std::array<std::uint8_t, 2> serialPort = FaultActive(FaultKind::kRevision, now_ms)
                                                     ? kUnsupportedRevision
                                                     : RevisionBytes(Text("revision", now_ms));
  // System, host, BIS engine, serial port, boot and hardware revisions.
  const std::array<std::array<std::uint8_t, 2>, 6> revisions = {
      {{3, 12}, {2, 1}, {1, 0}, serialPort, {1, 0}, {2, 0}}};
  for (std::size_t i = 0; i < revisions.size(); ++i) {
    payload[4 * i] = revisions[i][0];
    payload[4 * i + 1] = revisions[i][1];
  }
  const double serial = std::clamp(Number("serial", now_ms), 0.0, 16777215.0);
  PutLittleEndian(payload, 24, static_cast<std::uint32_t>(serial), 3);
  payload[27] = 'A';
  return payload;
}

}  // namespace devsim
