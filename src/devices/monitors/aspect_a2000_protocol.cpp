#include "devices/monitors/aspect_a2000_protocol.h"

namespace a2000 {

namespace {

// Field offsets of a frame read here (the length at 4, the group code at 8 and the payload
// length at 18 are not: the message table gives the length).
constexpr std::size_t kSequenceIdOffset = 2;
constexpr std::size_t kTypeOffset = 6;
constexpr std::size_t kMessageIdOffset = 12;
constexpr std::size_t kMessageSequenceOffset = 16;
// The checksum of a short message follows its type.
constexpr std::size_t kShortChecksumOffset = 8;

constexpr std::uint32_t kReceiverModulus = 0xFFFF;

// Offsets of the revision payload.
constexpr std::size_t kSystemRevisionOffset = 0;
constexpr std::size_t kHostRevisionOffset = 4;
constexpr std::size_t kBisEngineRevisionOffset = 8;
constexpr std::size_t kFpgaRevisionOffset = 12;
constexpr std::size_t kBootRevisionOffset = 16;
constexpr std::size_t kHardwareRevisionOffset = 20;
constexpr std::size_t kSerialNumberOffset = 24;
constexpr std::size_t kSerialLetterOffset = 27;

struct SupportedRevision {
  int major;
  int minor;
};
constexpr std::array<SupportedRevision, 3> kSupportedRevisions = {{{1, 4}, {1, 6}, {1, 7}}};

// Little-endian readers of a payload that may be shorter than its layout: a missing byte
// reads as 0.
class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8(std::size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(U8(offset) | (U8(offset + 1) << 8));
  }
  std::uint32_t U32(std::size_t offset) const {
    return static_cast<std::uint32_t>(U16(offset)) |
           (static_cast<std::uint32_t>(U16(offset + 2)) << 16);
  }
  std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

 private:
  std::span<const std::uint8_t> bytes_;
};

void AppendU16(std::vector<std::uint8_t>& frame, std::uint16_t value) {
  frame.push_back(static_cast<std::uint8_t>(value & 0xFFu));
  frame.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(std::vector<std::uint8_t>& frame, std::uint32_t value) {
  AppendU16(frame, static_cast<std::uint16_t>(value & 0xFFFFu));
  AppendU16(frame, static_cast<std::uint16_t>(value >> 16));
}

// Appends the checksum of every byte after the sync word.
void AppendChecksum(std::vector<std::uint8_t>& frame, ChecksumRule rule) {
  const std::span<const std::uint8_t> covered =
      std::span<const std::uint8_t>(frame).subspan(kSequenceIdOffset);
  AppendU16(frame,
            rule == ChecksumRule::kSender ? SenderChecksum(covered) : ReceiverChecksum(covered));
}

ChannelBlock DecodeChannel(const LittleEndianReader& reader, std::size_t start) {
  ChannelBlock block;
  block.burstSuppression = reader.I16(start + 0);
  block.sef95 = reader.I16(start + 2);
  block.bisBits = reader.I16(start + 4);
  block.bis = reader.I16(start + 6);
  block.bisAlt = reader.I16(start + 8);
  block.bisAlt2 = reader.I16(start + 10);
  block.totalPower = reader.I16(start + 12);
  block.emgLow = reader.I16(start + 14);
  block.bisQuality = reader.I32(start + 16);
  block.artifact = reader.U32(start + 20);
  return block;
}

std::array<std::uint8_t, 2> RevisionPair(const LittleEndianReader& reader, std::size_t offset) {
  return {reader.U8(offset), reader.U8(offset + 1)};
}

// Tenths and hundredths by division, so that 150 tenths is exactly 15.
float Tenths(std::int32_t value) {
  return static_cast<float>(static_cast<double>(value) / 10.0);
}
float Hundredths(std::int32_t value) {
  return static_cast<float>(static_cast<double>(value) / 100.0);
}

FrameScan Refuse(FrameFault why, FrameFault* fault) {
  if (fault != nullptr) {
    *fault = why;
  }
  return FrameScan::Invalid();
}

}  // namespace

std::optional<std::size_t> FindMessageKind(std::uint32_t messageId) {
  for (std::size_t index = 0; index < kMessageTable.size(); ++index) {
    if (kMessageTable[index].messageId == messageId) {
      return index;
    }
  }
  return std::nullopt;
}

std::uint32_t SumOfBytes(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t byte : bytes) {
    sum += byte;
  }
  return sum;
}

std::uint16_t SenderChecksum(std::span<const std::uint8_t> covered) {
  return static_cast<std::uint16_t>(SumOfBytes(covered) & 0xFFFFu);
}

std::uint16_t ReceiverChecksum(std::span<const std::uint8_t> covered) {
  return static_cast<std::uint16_t>((SumOfBytes(covered) & 0xFFFFu) % kReceiverModulus);
}

std::size_t FrameStartOffset(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == kSyncFirst && bytes[i + 1] == kSyncSecond) {
      return i;
    }
  }
  if (!bytes.empty() && bytes.back() == kSyncFirst) {
    return bytes.size() - 1;
  }
  return bytes.size();
}

FrameScan ScanFrame(std::span<const std::uint8_t> bytes, FrameFault* fault) {
  if (fault != nullptr) {
    *fault = FrameFault::kNone;
  }
  if (bytes.empty()) {
    return FrameScan::NeedMore();
  }
  if (bytes[0] != kSyncFirst || (bytes.size() > 1 && bytes[1] != kSyncSecond)) {
    return Refuse(FrameFault::kNoSync, fault);
  }
  if (bytes.size() < kShortFrameSize) {
    return FrameScan::NeedMore();
  }
  const LittleEndianReader reader(bytes);
  const std::uint16_t type = reader.U16(kTypeOffset);
  std::size_t length = 0;
  std::size_t checksumOffset = 0;
  if (type == kTypeAck || type == kTypeNack) {
    length = kShortFrameSize;
    checksumOffset = kShortChecksumOffset;
  } else if (type == kTypeData) {
    if (bytes.size() < kMessageIdEnd) {
      return FrameScan::NeedMore();
    }
    const std::optional<std::size_t> kind = FindMessageKind(reader.U32(kMessageIdOffset));
    if (!kind) {
      return Refuse(FrameFault::kUnknownMessage, fault);
    }
    checksumOffset = kDataHeaderSize + kMessageTable[*kind].payloadBytes;
    length = checksumOffset + kChecksumSize;
  } else {
    return Refuse(FrameFault::kUnknownType, fault);
  }
  if (bytes.size() < length) {
    return FrameScan::NeedMore();
  }
  const std::span<const std::uint8_t> covered =
      bytes.subspan(kSequenceIdOffset, checksumOffset - kSequenceIdOffset);
  if (reader.U16(checksumOffset) != ReceiverChecksum(covered)) {
    return Refuse(FrameFault::kBadChecksum, fault);
  }
  return FrameScan::Frame(length);
}

ReceivedFrame ReadFrame(std::span<const std::uint8_t> frame) {
  const LittleEndianReader reader(frame);
  ReceivedFrame received;
  received.type = reader.U16(kTypeOffset);
  received.sequenceId = reader.U16(kSequenceIdOffset);
  if (received.type != kTypeData || frame.size() < kDataFrameOverhead) {
    return received;
  }
  received.messageId = reader.U32(kMessageIdOffset);
  received.messageSequence = reader.U16(kMessageSequenceOffset);
  const std::optional<std::size_t> kind = FindMessageKind(received.messageId);
  const std::size_t payloadBytes = kind ? kMessageTable[*kind].payloadBytes : 0;
  if (kDataFrameOverhead + payloadBytes <= frame.size()) {
    received.payload = frame.subspan(kDataHeaderSize, payloadBytes);
  }
  return received;
}

std::vector<std::uint8_t> BuildDataMessage(std::size_t kindIndex, std::uint16_t sequenceId,
                                           std::uint16_t messageSequence,
                                           std::span<const std::uint8_t> payload,
                                           ChecksumRule rule) {
  const MessageKind& kind = kMessageTable[kindIndex < kMessageKinds ? kindIndex : 0];
  const auto payloadLength = static_cast<std::uint16_t>(payload.size());
  std::vector<std::uint8_t> frame;
  frame.reserve(kDataFrameOverhead + payload.size());
  frame.push_back(kSyncFirst);
  frame.push_back(kSyncSecond);
  AppendU16(frame, sequenceId);
  AppendU16(frame, static_cast<std::uint16_t>(payloadLength + kLengthFieldExtra));
  AppendU16(frame, kTypeData);
  AppendU32(frame, kind.groupCode);
  AppendU32(frame, kind.messageId);
  AppendU16(frame, messageSequence);
  AppendU16(frame, payloadLength);
  frame.insert(frame.end(), payload.begin(), payload.end());
  AppendChecksum(frame, rule);
  return frame;
}

std::vector<std::uint8_t> BuildShortMessage(std::uint16_t sequenceId, std::uint16_t type) {
  std::vector<std::uint8_t> frame = {kSyncFirst, kSyncSecond};
  AppendU16(frame, sequenceId);
  AppendU16(frame, 0);
  AppendU16(frame, type);
  AppendChecksum(frame, ChecksumRule::kReceiver);
  return frame;
}

std::vector<std::uint8_t> BuildHandshake(std::uint16_t sequenceId, std::uint16_t messageSequence) {
  return BuildDataMessage(kIndexHandshake, sequenceId, messageSequence, {});
}

std::vector<std::uint8_t> BuildRevisionRequest(std::uint16_t sequenceId,
                                               std::uint16_t messageSequence) {
  return BuildDataMessage(kIndexRevisionRequest, sequenceId, messageSequence, {});
}

std::vector<std::uint8_t> BuildRevisionAnswer(std::uint16_t sequenceId,
                                              std::uint16_t messageSequence) {
  constexpr std::array<std::uint8_t, 1> kGoOn = {1};
  return BuildDataMessage(kIndexRevisionAnswer, sequenceId, messageSequence, kGoOn);
}

ProcessedVariables DecodeProcessedVariables(std::span<const std::uint8_t> payload) {
  const LittleEndianReader reader(payload);
  ProcessedVariables variables;
  PayloadHeader& h = variables.header;
  h.dscId = reader.U8(0);
  h.dscLegal = reader.U8(1);
  h.picId = reader.U8(2);
  h.picLegal = reader.U8(3);
  h.dscChannels = reader.U16(4);
  h.testResult = reader.U16(6);
  h.gainNumerator_uV = reader.I32(8);
  h.gainDivisor_adc = reader.I32(12);
  h.offsetNumerator_uV = reader.I32(16);
  h.offsetDivisor_adc = reader.I32(20);
  h.impedance1 = reader.U16(24);
  h.impedanceTest1 = reader.U16(26);
  h.impedance2 = reader.U16(28);
  h.impedanceTest2 = reader.U16(30);
  h.hostFilter = reader.U32(32);
  h.hostSmoothing = reader.U32(36);
  h.hostSpectrumMask = reader.U32(40);
  h.hostBisMask = reader.U32(44);
  for (std::size_t k = 0; k < kChannelCount; ++k) {
    variables.channels[k] = DecodeChannel(reader, kHeaderFieldsBytes + k * kChannelBlockBytes);
  }
  return variables;
}

ScaledChannel ScaleChannel(const ChannelBlock& block) {
  ScaledChannel scaled;
  scaled.burstSuppression_percent = Tenths(block.burstSuppression);
  scaled.sef95_Hz = Hundredths(block.sef95);
  scaled.bisBits = block.bisBits;
  scaled.bis = Tenths(block.bis);
  scaled.bisAlt = Tenths(block.bisAlt);
  scaled.bisAlt2 = Tenths(block.bisAlt2);
  scaled.totalPower_dB = Hundredths(block.totalPower);
  scaled.emgLow_dB = Hundredths(block.emgLow);
  scaled.bisQuality_percent = Tenths(block.bisQuality);
  scaled.artifact = block.artifact;
  return scaled;
}

RevisionNumbers DecodeRevision(std::span<const std::uint8_t> payload) {
  const LittleEndianReader reader(payload);
  RevisionNumbers revision;
  revision.system = RevisionPair(reader, kSystemRevisionOffset);
  revision.host = RevisionPair(reader, kHostRevisionOffset);
  revision.bisEngine = RevisionPair(reader, kBisEngineRevisionOffset);
  revision.fpga = RevisionPair(reader, kFpgaRevisionOffset);
  revision.boot = RevisionPair(reader, kBootRevisionOffset);
  revision.hardware = RevisionPair(reader, kHardwareRevisionOffset);
  revision.serialNumber = static_cast<std::uint32_t>(reader.U16(kSerialNumberOffset)) |
                          (static_cast<std::uint32_t>(reader.U8(kSerialNumberOffset + 2)) << 16);
  revision.serialLetter = reader.U8(kSerialLetterOffset);
  return revision;
}

std::int16_t SupportedRevisionIndex(int major, int minor) {
  for (std::size_t index = 0; index < kSupportedRevisions.size(); ++index) {
    if (kSupportedRevisions[index].major == major && kSupportedRevisions[index].minor == minor) {
      return static_cast<std::int16_t>(index);
    }
  }
  return -1;
}

}  // namespace a2000
