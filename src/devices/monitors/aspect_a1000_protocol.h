// The wire protocol of the Aspect A-1000 EEG monitor's host port: pure framing, checksum and
// decoding of the frames the monitor sends. No I/O, no clock. The computer never sends anything
// to this monitor.
//
// Frame layout (multi-byte fields little-endian, floats IEEE 754 single precision):
//
//   offset  size  field
//        0     1  sync byte 0xAB
//        1     1  frame type: 5 processed variables, 7 raw-EEG port settings
//        2     2  not read
//        4     4  host revision, four ASCII characters "2.51" or "3.12" (type 5 only)
//        8    24  six 32-bit artefact words, one per channel (type 5 only)
//       32   600  six channel blocks of 25 floats (type 5 only)
//   632 / 24   2  checksum
//
// A type-5 frame is 634 bytes, a type-7 frame 26. Channel order: Channel1, Channel2, Channel3,
// Channel4, Channel12, Channel34; variable i of channel k lies at 32 + 100 k + 4 i. What the 25
// variables of a block are depends on the host revision (VariableNames).
//
// Checksum: the sender stores the low 16 bits of the sum of every frame byte before the
// checksum, the sync byte included. The receiver takes the low 16 bits of its sum modulo 65535,
// so a sum whose low 16 bits are 0xFFFF is expected as 0.
//
// Timing: the monitor streams type-5 frames at 19200 baud, 8 data bits, no parity, one stop
// bit; a frame takes about 330 ms on the wire, so it is often received in pieces. A type-7 frame
// says that the monitor's raw-EEG port settings do not allow closed-loop operation (they must be
// 128 samples/s); it carries no processed variables.
//
// Example, a settings frame with an empty body (26 bytes):
//   AB 07 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  B2 00
// (0xAB + 0x07 = 0x00B2). A processed frame of host revision 3.12 begins
//   AB 05 00 00 33 2E 31 32 ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace aspect_a1000 {

inline constexpr std::uint8_t kSync = 0xAB;
inline constexpr std::uint8_t kProcessedType = 5;
inline constexpr std::uint8_t kSettingsType = 7;
inline constexpr std::size_t kProcessedFrameSize = 634;
inline constexpr std::size_t kSettingsFrameSize = 26;
inline constexpr std::size_t kRevisionOffset = 4;
inline constexpr std::size_t kRevisionSize = 4;
inline constexpr std::size_t kArtefactOffset = 8;
inline constexpr std::size_t kValuesOffset = 32;

inline constexpr std::size_t kChannelCount = 6;
inline constexpr std::size_t kVariableCount = 25;
inline constexpr std::size_t kValueCount = kChannelCount * kVariableCount;
inline constexpr std::size_t kChannel12 = 4;
inline constexpr std::size_t kChannel34 = 5;
inline constexpr std::array<std::string_view, kChannelCount> kChannelNames = {
    "Channel1 ", "Channel2 ", "Channel3 ", "Channel4 ", "Channel12", "Channel34"};

// A channel whose artefact word has any of these bits set carries artefacts.
inline constexpr std::uint32_t kArtefactMask = 0xF9FF;

// Host revisions, as revision indices.
inline constexpr std::int16_t kRevisionUnknown = -1;
inline constexpr std::int16_t kRevision251 = 0;
inline constexpr std::int16_t kRevision312 = 1;

// What the bytes at the front of a receive buffer hold.
enum class Verdict {
  kInvalid,      // no frame starts at the first byte
  kBadChecksum,  // a complete frame whose checksum is wrong
  kNeedMore,     // a frame starts here but has not fully arrived
  kFrame,        // a complete frame of `length` bytes with a good checksum
};

struct Scan {
  Verdict verdict = Verdict::kNeedMore;
  std::size_t length = 0;
};

// Looks at the front of `bytes` (the first byte should be the sync byte).
Scan ScanFrame(std::span<const std::uint8_t> bytes);

// The frame type of a scanned frame.
std::uint8_t FrameType(std::span<const std::uint8_t> frame);

// Low 16 bits of the sum of `bytes`.
std::uint16_t ChecksumOf(std::span<const std::uint8_t> bytes);
// The receiver's test: `stored` against the low 16 bits of `sum`, taken modulo 65535.
bool ChecksumMatches(std::uint16_t stored, std::uint16_t sum);

// The contents of a type-5 frame.
struct ProcessedFrame {
  std::array<char, kRevisionSize> revision{};
  std::array<std::uint32_t, kChannelCount> artefacts{};
  // Channel-major: value i of channel k at k * kVariableCount + i.
  std::array<float, kValueCount> values{};

  float Value(std::size_t channel, std::size_t variable) const {
    return values[channel * kVariableCount + variable];
  }
};

// Decodes a complete type-5 frame (at least kProcessedFrameSize bytes; the checksum is not
// looked at again).
ProcessedFrame DecodeProcessedFrame(std::span<const std::uint8_t> frame);

// kRevision251, kRevision312 or kRevisionUnknown for the four revision characters.
std::int16_t RevisionIndexOf(const std::array<char, kRevisionSize>& revision);
// "2.51" or "3.12"; empty for an unknown index.
std::string_view RevisionText(std::int16_t revisionIndex);

// No artefact bit of kArtefactMask set.
constexpr bool IsClean(std::uint32_t artefactWord) {
  return (artefactWord & kArtefactMask) == 0;
}
// Both combined channels carry artefacts: the frame gives no values.
bool HasArtefactsOnBothSums(const ProcessedFrame& frame);

// Variable `variable` from the two bipolar sums: the mean of both when both are clean (a clean
// Channel12 value of exactly 0 counts as missing and gives Channel34's), the clean one's value
// when only one is, 0 when neither is.
float CombinedValue(const ProcessedFrame& frame, std::size_t variable);

// Where the variables the driver uses sit in a channel block of a revision.
struct VariableSlots {
  std::size_t sef;
  std::size_t mef;
  std::size_t bis;
  std::size_t suppressionRatio;
};
// The slots of kRevision251 or kRevision312 (any other index reads as 3.12).
VariableSlots SlotsOf(std::int16_t revisionIndex);

// The 25 variable names and units of a channel block of kRevision251 or kRevision312 (any
// other index reads as 3.12), as the data file names its columns.
const std::array<std::string_view, kVariableCount>& VariableNames(std::int16_t revisionIndex);
const std::array<std::string_view, kVariableCount>& VariableUnits(std::int16_t revisionIndex);

// A type-5 frame with the given contents and a checksum this receiver accepts (a sum whose low
// 16 bits are 0xFFFF is stored as 0).
std::vector<std::uint8_t> EncodeProcessedFrame(const ProcessedFrame& frame);
// A type-7 frame with an empty settings body and its checksum.
std::vector<std::uint8_t> EncodeSettingsFrame();

}  // namespace aspect_a1000
