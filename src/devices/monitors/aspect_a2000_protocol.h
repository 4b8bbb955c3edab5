// The binary serial protocol of the Aspect A-2000 BIS monitor: framing, checksums, the message
// table, the payload layouts and their scaling, and the frames the computer sends. Pure
// functions over bytes: no port, no clock.
//
// Implementor's notes
// -------------------
// Line: 57600 baud, no parity, 8 data bits, 1 stop bit. Every multi-byte field is
// little-endian.
//
// Data message (type 1), 22 + n bytes:
//   off  size  field
//    0    2    sync word 0xABBA, on the wire BA AB
//    2    2    sequence id (one per frame sent, per sender)
//    4    2    length: n + 12
//    6    2    type: 1
//    8    4    group code
//   12    4    message id
//   16    2    message sequence (one counter per message kind)
//   18    2    payload length n
//   20    n    payload
//   20+n  2    checksum
// Short message (ACK type 2, NACK type 3), 10 bytes: sync, sequence id (the one acknowledged),
// length 0, type, checksum.
//
// Checksum: the sum of every byte from offset 2 up to the byte before the checksum. A sender
// stores the low 16 bits of that sum. A receiver expects the low 16 bits taken modulo 65535,
// so a frame whose sum has the low 16 bits 0xFFFF is accepted only when it carries 0. The
// frames this program sends never come near that sum (their sums stay below 0x600), so both
// rules give the same bytes for them.
//
// Framing: a received data message is known by its message id alone; an id missing from the
// table makes the frame invalid, and its payload length is the table's, whatever the frame
// itself says. The message id lies at offsets 12-15, so a data message is not looked up before
// 16 bytes are held.
//
// Timing: the computer writes its frames one byte at a time with 4 ms after each byte (a
// 22-byte message takes about 90 ms). The monitor sends processed variables (message 53,
// 386 bytes) about once a second once it has been answered.
//
// Example, the handshake (message 116, group 4, no payload) with sequence id 1 and message
// sequence 0; the sum of bytes 2-19 is 01+0C+01+04+74 = 0x86:
//   BA AB 01 00 0C 00 01 00 04 00 00 00 74 00 00 00 00 00 00 00 86 00
// and the monitor's acknowledgement of it (sum 01+02 = 3):
//   BA AB 01 00 00 00 02 00 03 00
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devices/monitors/monitor_driver.h"

namespace a2000 {

inline constexpr std::uint8_t kSyncFirst = 0xBA;
inline constexpr std::uint8_t kSyncSecond = 0xAB;

inline constexpr std::uint16_t kTypeData = 1;
inline constexpr std::uint16_t kTypeAck = 2;
inline constexpr std::uint16_t kTypeNack = 3;

inline constexpr std::size_t kShortFrameSize = 10;
inline constexpr std::size_t kDataHeaderSize = 20;
inline constexpr std::size_t kChecksumSize = 2;
inline constexpr std::size_t kDataFrameOverhead = kDataHeaderSize + kChecksumSize;
// A data message's length field counts the payload and these bytes (offsets 8-19).
inline constexpr std::uint16_t kLengthFieldExtra = 12;
// Bytes needed before a data message's id can be read.
inline constexpr std::size_t kMessageIdEnd = 16;

struct MessageKind {
  std::uint32_t groupCode;
  std::uint16_t payloadBytes;
  std::uint32_t messageId;
};

inline constexpr std::size_t kMessageKinds = 24;
inline constexpr std::array<MessageKind, kMessageKinds> kMessageTable = {{
    {4, 2, 111},     {4, 0, 112},     {4, 1, 115},     {4, 0, 116},    {6, 0, 1000},
    {6, 0, 1001},    {6, 0, 1002},    {6, 0, 1003},    {6, 0, 1004},   {4, 0, 133},
    {6, 0, 1006},    {6, 0, 1007},    {255, 68, 50},   {255, 120, 52}, {255, 364, 53},
    {255, 49, 1100}, {255, 62, 1101}, {255, 28, 1102}, {255, 120, 63}, {255, 28, 1104},
    {255, 68, 1105}, {255, 60, 1106}, {255, 0, 1107},  {6, 0, 1108},
}};

// Table indices of the messages the computer sends.
inline constexpr std::size_t kIndexRevisionAnswer = 2;   // 115, one byte of value 1
inline constexpr std::size_t kIndexHandshake = 3;        // 116, to be acknowledged
inline constexpr std::size_t kIndexRevisionRequest = 8;  // 1004, answered by 1102

// Message ids the driver acts on.
inline constexpr std::uint32_t kProcessedVariablesId = 53;
inline constexpr std::uint32_t kRevisionId = 1102;
inline constexpr std::uint32_t kAuxiliaryId = 63;

inline constexpr std::size_t kProcessedVariablesBytes = 364;
inline constexpr std::size_t kRevisionBytes = 28;
inline constexpr std::size_t kAuxiliaryBytes = 120;
// The longest frame of the table (message 53).
inline constexpr std::size_t kLongestFrame = kDataFrameOverhead + kProcessedVariablesBytes;

// The table index of a message id; none for an id the monitor does not speak.
std::optional<std::size_t> FindMessageKind(std::uint32_t messageId);

// The sum of `bytes`, as both checksum rules start from it.
std::uint32_t SumOfBytes(std::span<const std::uint8_t> bytes);
// What a sender stores for `covered` (the bytes from offset 2 up to the checksum).
std::uint16_t SenderChecksum(std::span<const std::uint8_t> covered);
// What a receiver expects for `covered`: the low 16 bits of the sum, modulo 65535.
std::uint16_t ReceiverChecksum(std::span<const std::uint8_t> covered);

// Why the framer refused a frame start (for tests and tracing; the driver treats all alike).
enum class FrameFault {
  kNone,
  kNoSync,
  kUnknownType,
  kUnknownMessage,
  kBadChecksum,
};

// The number of leading bytes that cannot begin a frame: up to the first BA AB pair, or, when
// there is none, every byte except a last 0xBA, whose partner may still be on its way.
std::size_t FrameStartOffset(std::span<const std::uint8_t> bytes);

// Looks at the frame that should begin at the first byte: kFrame with its length when it is
// whole and well formed, kNeedMore while it may still complete, kInvalid otherwise (`fault`
// then says why). Reads no byte beyond `bytes`.
FrameScan ScanFrame(std::span<const std::uint8_t> bytes, FrameFault* fault = nullptr);

// A frame that ScanFrame accepted, taken apart. `payload` views the frame's own bytes.
struct ReceivedFrame {
  std::uint16_t type = 0;
  std::uint16_t sequenceId = 0;
  std::uint32_t messageId = 0;            // data messages only
  std::uint16_t messageSequence = 0;      // data messages only
  std::span<const std::uint8_t> payload;  // data messages only, the table's length
};
ReceivedFrame ReadFrame(std::span<const std::uint8_t> frame);

// Which checksum a built frame carries: the low 16 bits of the sum, as the computer sends, or
// the receiver's value (0 for low bits 0xFFFF), as a monitor must send for a receiver that
// checks by the receiver rule to take every frame.
enum class ChecksumRule { kSender, kReceiver };

// A data message of table kind `kindIndex` with `payload` (whose length goes into the length
// fields), the checksum appended.
std::vector<std::uint8_t> BuildDataMessage(std::size_t kindIndex, std::uint16_t sequenceId,
                                           std::uint16_t messageSequence,
                                           std::span<const std::uint8_t> payload,
                                           ChecksumRule rule = ChecksumRule::kSender);
// The monitor's ACK (type 2) or NACK (type 3) of `sequenceId`.
std::vector<std::uint8_t> BuildShortMessage(std::uint16_t sequenceId, std::uint16_t type);
std::vector<std::uint8_t> BuildHandshake(std::uint16_t sequenceId, std::uint16_t messageSequence);
std::vector<std::uint8_t> BuildRevisionRequest(std::uint16_t sequenceId,
                                               std::uint16_t messageSequence);
std::vector<std::uint8_t> BuildRevisionAnswer(std::uint16_t sequenceId,
                                              std::uint16_t messageSequence);

// One of the three 24-byte channel blocks of the processed variables, as sent.
struct ChannelBlock {
  std::int16_t burstSuppression = 0;  // x 0.1 %
  std::int16_t sef95 = 0;             // x 0.01 Hz
  std::int16_t bisBits = 0;           // bit field
  std::int16_t bis = 0;               // x 0.1
  std::int16_t bisAlt = 0;            // x 0.1
  std::int16_t bisAlt2 = 0;           // x 0.1
  std::int16_t totalPower = 0;        // x 0.01 dB vs. 0.01 uV rms
  std::int16_t emgLow = 0;            // x 0.01 dB vs. 0.01 uV rms
  std::int32_t bisQuality = 0;        // x 0.1 %
  std::uint32_t artifact = 0;         // bit field
};

// Offsets 0-47 of message 53: identities, gains, impedances and host settings.
struct PayloadHeader {
  std::uint8_t dscId = 0;
  std::uint8_t dscLegal = 0;
  std::uint8_t picId = 0;
  std::uint8_t picLegal = 0;
  std::uint16_t dscChannels = 0;
  std::uint16_t testResult = 0;
  std::int32_t gainNumerator_uV = 0;
  std::int32_t gainDivisor_adc = 0;
  std::int32_t offsetNumerator_uV = 0;
  std::int32_t offsetDivisor_adc = 0;
  std::uint16_t impedance1 = 0;
  std::uint16_t impedanceTest1 = 0;
  std::uint16_t impedance2 = 0;
  std::uint16_t impedanceTest2 = 0;
  std::uint32_t hostFilter = 0;
  std::uint32_t hostSmoothing = 0;
  std::uint32_t hostSpectrumMask = 0;
  std::uint32_t hostBisMask = 0;

  bool operator==(const PayloadHeader&) const = default;
};

inline constexpr std::size_t kChannelCount = 3;

// The first 120 bytes of message 53; the rest of its 364 bytes carry nothing the driver uses.
struct ProcessedVariables {
  PayloadHeader header;
  // Channel 1, channel 2, the combined channel 1-2.
  std::array<ChannelBlock, kChannelCount> channels{};
};

// A channel block in its units.
struct ScaledChannel {
  float burstSuppression_percent = 0.0f;
  float sef95_Hz = 0.0f;
  std::int16_t bisBits = 0;
  float bis = 0.0f;
  float bisAlt = 0.0f;
  float bisAlt2 = 0.0f;
  float totalPower_dB = 0.0f;
  float emgLow_dB = 0.0f;
  float bisQuality_percent = 0.0f;
  std::uint32_t artifact = 0;

  bool operator==(const ScaledChannel&) const = default;
};
ScaledChannel ScaleChannel(const ChannelBlock& block);

inline constexpr std::size_t kHeaderFieldsBytes = 48;
inline constexpr std::size_t kChannelBlockBytes = 24;
inline constexpr std::size_t kProcessedVariablesUsedBytes =
    kHeaderFieldsBytes + 3 * kChannelBlockBytes;

// Decodes the used part of a processed-variables payload; bytes missing from a short payload
// read as 0 (a received message always has the table's 364).
ProcessedVariables DecodeProcessedVariables(std::span<const std::uint8_t> payload);

// Message 1102: six revision pairs, the serial number and its letter.
struct RevisionNumbers {
  std::array<std::uint8_t, 2> system{};
  std::array<std::uint8_t, 2> host{};
  std::array<std::uint8_t, 2> bisEngine{};
  std::array<std::uint8_t, 2> fpga{};  // the serial-port revision that decides support
  std::array<std::uint8_t, 2> boot{};
  std::array<std::uint8_t, 2> hardware{};
  std::uint32_t serialNumber = 0;  // 24 bits
  std::uint8_t serialLetter = 0;
};
RevisionNumbers DecodeRevision(std::span<const std::uint8_t> payload);

// The revision index of a serial-port revision major.minor: 1.04 -> 0, 1.06 -> 1, 1.07 -> 2,
// -1 for any other.
std::int16_t SupportedRevisionIndex(int major, int minor);

}  // namespace a2000
