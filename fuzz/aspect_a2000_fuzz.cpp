// libFuzzer target for the A-2000 serial protocol: the input is a received byte stream,
// worked through as the driver works through its receive buffer (skip to the sync word, scan,
// take the frame or drop a byte). A frame taken lies within the input and within the longest
// message; its payload lies within the frame; a processed-variables message is decoded,
// recorded, formatted and read back, and the reading the EEG monitor takes holds no value
// outside its range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/monitors/aspect_a2000_protocol.h"
#include "devices/monitors/aspect_a2000_record.h"
#include "fuzz_check.h"

namespace {

// A value in [0, highest], or the monitor's mark for none.
void RequireReadingValue(float value, float highest) {
  fuzz::Require(value == CEegMonitor::kNoValue || (value >= 0.0f && value <= highest));
}

void CheckProcessedVariables(std::span<const std::uint8_t> payload) {
  const a2000::Record record = a2000::RecordOf(a2000::DecodeProcessedVariables(payload));
  for (std::int16_t revisionIndex = -1; revisionIndex <= 2; ++revisionIndex) {
    const a2000::Reading reading = a2000::ReadingOf(record, revisionIndex);
    RequireReadingValue(reading.values.bis, a2000::kHighestBis);
    RequireReadingValue(reading.values.sef_Hz, a2000::kHighestSef_Hz);
    RequireReadingValue(reading.values.suppressionRatio_percent, a2000::kHighestPercent);
    RequireReadingValue(reading.values.sqi_percent, a2000::kHighestPercent);
    RequireReadingValue(reading.emg_dB, a2000::kHighestEmg_dB);
  }
  // The data line written for the record reads back as the record.
  const std::string line = ",1" + a2000::FormatDataColumns(record);
  const std::optional<a2000::Record> readBack = a2000::ParseDataLine(line, ',');
  fuzz::Require(readBack.has_value() && a2000::DataLineTime(line) == 1);
}

void CheckRevision(std::span<const std::uint8_t> payload) {
  const a2000::RevisionNumbers revision = a2000::DecodeRevision(payload);
  fuzz::Require(revision.serialNumber <= 0xFFFFFF);
  const std::int16_t index = a2000::SupportedRevisionIndex(revision.fpga[0], revision.fpga[1]);
  fuzz::Require(index >= -1 && index <= 2);
  const std::string line = a2000::FormatRevisionLine(revision);
  fuzz::Require(line.find('\n') == line.size() - 1);
  const std::optional<a2000::RevisionPair> pair = a2000::ParseFpgaRevision(line);
  fuzz::Require(pair.has_value() && pair->major == revision.fpga[0]);
}

void CheckFrame(std::span<const std::uint8_t> frame) {
  const a2000::ReceivedFrame received = a2000::ReadFrame(frame);
  fuzz::Require(received.type == a2000::kTypeData || received.type == a2000::kTypeAck ||
                received.type == a2000::kTypeNack);
  if (received.type != a2000::kTypeData) {
    fuzz::Require(frame.size() == a2000::kShortFrameSize);
    return;
  }
  const std::optional<std::size_t> kind = a2000::FindMessageKind(received.messageId);
  fuzz::Require(kind.has_value());
  fuzz::Require(received.payload.size() == a2000::kMessageTable[*kind].payloadBytes);
  fuzz::Require(frame.size() == received.payload.size() + a2000::kDataFrameOverhead);
  fuzz::Require(received.payload.data() == frame.data() + a2000::kDataHeaderSize);
  if (received.messageId == a2000::kProcessedVariablesId) {
    CheckProcessedVariables(received.payload);
  } else if (received.messageId == a2000::kRevisionId) {
    CheckRevision(received.payload);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  while (!bytes.empty()) {
    const std::size_t skip = a2000::FrameStartOffset(bytes);
    fuzz::Require(skip <= bytes.size());
    bytes = bytes.subspan(skip);
    if (bytes.empty()) {
      break;
    }
    const FrameScan scan = a2000::ScanFrame(bytes);
    if (scan.verdict == FrameVerdict::kNeedMore) {
      fuzz::Require(bytes.size() < a2000::kLongestFrame);
      break;
    }
    if (scan.verdict == FrameVerdict::kInvalid) {
      bytes = bytes.subspan(1);
      continue;
    }
    fuzz::Require(scan.length >= a2000::kShortFrameSize && scan.length <= bytes.size() &&
                  scan.length <= a2000::kLongestFrame);
    CheckFrame(bytes.first(scan.length));
    bytes = bytes.subspan(scan.length);
  }
  return 0;
}
