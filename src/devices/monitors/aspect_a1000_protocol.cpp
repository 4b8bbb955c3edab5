#include "devices/monitors/aspect_a1000_protocol.h"

#include <bit>
#include <limits>

namespace aspect_a1000 {
namespace {

static_assert(std::numeric_limits<float>::is_iec559, "the monitor sends IEEE 754 floats");
static_assert(kValuesOffset + kValueCount * 4 + 2 == kProcessedFrameSize);

constexpr std::size_t kChecksumSize = 2;
constexpr std::uint32_t kChecksumModulus = 0xFFFF;

// clang-format off
constexpr std::array<std::string_view, kVariableCount> kNames251 = {
    "BisQuality", "PowSpectrQuality", "SSRSignalQuality", "AsymmQuality", "       ",
    "ADeltaPow", "AThetaPow", "AAlphaPow", "ABetaPow", "TotalPow",
    "Usr1Pow", "Usr2Pow", "RDeltaPow", "RThetaPow", "RAlphaPow",
    "RBetaPow", "UsrRatio", "SuppressionRatio", "SEF", "MEF",
    "Assymmetry", "BIS", "AlternateBIS", "EMG1", "EMG2"};
constexpr std::array<std::string_view, kVariableCount> kUnits251 = {
    "%", "%", "%", "%", "",
    "dB", "dB", "dB", "dB", "dB",
    "dB", "dB", "%", "%", "%",
    "%", "%", "%", "Hz", "Hz",
    "%", "Unit", "Unit", "dB", "dB"};
constexpr std::array<std::string_view, kVariableCount> kNames312 = {
    "BisQuality", "PowSpectrQuality", "SSRSignalQuality", "AsymmQuality", "ADeltaPow",
    "AThetaPow", "AAlphaPow", "ABetaPow", "TotalPow", "Usr1Pow",
    "Usr2Pow", "RDeltaPow", "RThetaPow", "RAlphaPow", "RBetaPow",
    "UsrRatio", "SuppressionRatio", "SEF", "MEF", "Assymmetry",
    "Alternate2BIS", "BIS", "AlternateBIS", "EMG1", "EMG2"};
constexpr std::array<std::string_view, kVariableCount> kUnits312 = {
    "%", "%", "%", "%", "dB",
    "dB", "dB", "dB", "dB", "dB",
    "dB", "%", "%", "%", "%",
    "%", "%", "Hz", "Hz", "%",
    "Unit", "Unit", "Unit", "dB", "dB"};
// clang-format on

std::size_t FrameSizeOf(std::uint8_t type) {
  switch (type) {
    case kProcessedType:
      return kProcessedFrameSize;
    case kSettingsType:
      return kSettingsFrameSize;
    default:
      return 0;
  }
}

std::uint32_t ReadUint32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void WriteUint32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void AppendChecksum(std::vector<std::uint8_t>& bytes) {
  const std::size_t body = bytes.size() - kChecksumSize;
  // What this receiver accepts: a sum whose low 16 bits are 0xFFFF goes out as 0.
  const auto sum = static_cast<std::uint16_t>(
      ChecksumOf(std::span<const std::uint8_t>(bytes).first(body)) % kChecksumModulus);
  bytes[body] = static_cast<std::uint8_t>(sum & 0xFF);
  bytes[body + 1] = static_cast<std::uint8_t>(sum >> 8);
}

bool IsRevision(const std::array<char, kRevisionSize>& revision, std::string_view text) {
  return std::string_view(revision.data(), revision.size()) == text;
}

}  // namespace

Scan ScanFrame(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return {Verdict::kNeedMore, 0};
  }
  if (bytes[0] != kSync) {
    return {Verdict::kInvalid, 0};
  }
  if (bytes.size() < 2) {
    return {Verdict::kNeedMore, 0};
  }
  const std::size_t size = FrameSizeOf(bytes[1]);
  if (size == 0) {
    return {Verdict::kInvalid, 0};
  }
  if (bytes.size() < size) {
    return {Verdict::kNeedMore, 0};
  }
  const std::size_t body = size - kChecksumSize;
  const auto stored = static_cast<std::uint16_t>(bytes[body] | bytes[body + 1] << 8);
  if (!ChecksumMatches(stored, ChecksumOf(bytes.first(body)))) {
    return {Verdict::kBadChecksum, size};
  }
  return {Verdict::kFrame, size};
}

std::uint8_t FrameType(std::span<const std::uint8_t> frame) {
  return frame.size() > 1 ? frame[1] : 0;
}

std::uint16_t ChecksumOf(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : bytes) {
    sum += byte;
  }
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

bool ChecksumMatches(std::uint16_t stored, std::uint16_t sum) {
  return stored == sum % kChecksumModulus;
}

ProcessedFrame DecodeProcessedFrame(std::span<const std::uint8_t> frame) {
  ProcessedFrame decoded;
  if (frame.size() < kProcessedFrameSize) {
    return decoded;
  }
  for (std::size_t i = 0; i < kRevisionSize; ++i) {
    decoded.revision[i] = static_cast<char>(frame[kRevisionOffset + i]);
  }
  for (std::size_t k = 0; k < kChannelCount; ++k) {
    decoded.artefacts[k] = ReadUint32(frame, kArtefactOffset + 4 * k);
  }
  for (std::size_t v = 0; v < kValueCount; ++v) {
    decoded.values[v] = std::bit_cast<float>(ReadUint32(frame, kValuesOffset + 4 * v));
  }
  return decoded;
}

std::int16_t RevisionIndexOf(const std::array<char, kRevisionSize>& revision) {
  if (IsRevision(revision, "2.51")) {
    return kRevision251;
  }
  if (IsRevision(revision, "3.12")) {
    return kRevision312;
  }
  return kRevisionUnknown;
}

std::string_view RevisionText(std::int16_t revisionIndex) {
  switch (revisionIndex) {
    case kRevision251:
      return "2.51";
    case kRevision312:
      return "3.12";
    default:
      return {};
  }
}

bool HasArtefactsOnBothSums(const ProcessedFrame& frame) {
  return !IsClean(frame.artefacts[kChannel12]) && !IsClean(frame.artefacts[kChannel34]);
}

float CombinedValue(const ProcessedFrame& frame, std::size_t variable) {
  const float first =
      IsClean(frame.artefacts[kChannel12]) ? frame.Value(kChannel12, variable) : 0.0f;
  if (!IsClean(frame.artefacts[kChannel34])) {
    return first;
  }
  const float second = frame.Value(kChannel34, variable);
  return first != 0.0f ? (first + second) * 0.5f : second;
}

VariableSlots SlotsOf(std::int16_t revisionIndex) {
  if (revisionIndex == kRevision251) {
    return {18, 19, 21, 17};
  }
  return {17, 18, 21, 16};
}

const std::array<std::string_view, kVariableCount>& VariableNames(std::int16_t revisionIndex) {
  return revisionIndex == kRevision251 ? kNames251 : kNames312;
}

const std::array<std::string_view, kVariableCount>& VariableUnits(std::int16_t revisionIndex) {
  return revisionIndex == kRevision251 ? kUnits251 : kUnits312;
}

std::vector<std::uint8_t> EncodeProcessedFrame(const ProcessedFrame& frame) {
  std::vector<std::uint8_t> bytes(kProcessedFrameSize, 0);
  bytes[0] = kSync;
  bytes[1] = kProcessedType;
  for (std::size_t i = 0; i < kRevisionSize; ++i) {
    bytes[kRevisionOffset + i] = static_cast<std::uint8_t>(frame.revision[i]);
  }
  for (std::size_t k = 0; k < kChannelCount; ++k) {
    WriteUint32(bytes, kArtefactOffset + 4 * k, frame.artefacts[k]);
  }
  for (std::size_t v = 0; v < kValueCount; ++v) {
    WriteUint32(bytes, kValuesOffset + 4 * v, std::bit_cast<std::uint32_t>(frame.values[v]));
  }
  AppendChecksum(bytes);
  return bytes;
}

std::vector<std::uint8_t> EncodeSettingsFrame() {
  std::vector<std::uint8_t> bytes(kSettingsFrameSize, 0);
  bytes[0] = kSync;
  bytes[1] = kSettingsType;
  AppendChecksum(bytes);
  return bytes;
}

}  // namespace aspect_a1000
