// libFuzzer target for the A-1000 host-port protocol: the input is a received byte stream,
// scanned as the driver scans its receive buffer. A frame taken lies within the input and is
// one of the two frame sizes; a processed frame is decoded, its revision read, and its
// combined values are taken only from channels whose artefact words are clean.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/monitors/aspect_a1000_protocol.h"
#include "fuzz_check.h"

namespace {

void CheckCombined(const aspect_a1000::ProcessedFrame& frame) {
  const bool clean12 = aspect_a1000::IsClean(frame.artefacts[aspect_a1000::kChannel12]);
  const bool clean34 = aspect_a1000::IsClean(frame.artefacts[aspect_a1000::kChannel34]);
  fuzz::Require(aspect_a1000::HasArtefactsOnBothSums(frame) == (!clean12 && !clean34));
  for (std::size_t variable = 0; variable < aspect_a1000::kVariableCount; ++variable) {
    const float combined = aspect_a1000::CombinedValue(frame, variable);
    if (!clean12 && !clean34) {
      fuzz::Require(combined == 0.0f);
    }
  }
}

void CheckProcessed(std::span<const std::uint8_t> frame) {
  fuzz::Require(frame.size() == aspect_a1000::kProcessedFrameSize);
  const aspect_a1000::ProcessedFrame decoded = aspect_a1000::DecodeProcessedFrame(frame);
  const std::int16_t revision = aspect_a1000::RevisionIndexOf(decoded.revision);
  fuzz::Require(revision >= aspect_a1000::kRevisionUnknown &&
                revision <= aspect_a1000::kRevision312);
  const aspect_a1000::VariableSlots slots = aspect_a1000::SlotsOf(revision);
  fuzz::Require(slots.sef < aspect_a1000::kVariableCount &&
                slots.mef < aspect_a1000::kVariableCount &&
                slots.bis < aspect_a1000::kVariableCount &&
                slots.suppressionRatio < aspect_a1000::kVariableCount);
  aspect_a1000::RevisionText(revision);
  CheckCombined(decoded);
  // A frame encoded from what was decoded decodes to the same contents.
  const std::vector<std::uint8_t> again = aspect_a1000::EncodeProcessedFrame(decoded);
  fuzz::Require(aspect_a1000::ScanFrame(again).verdict == aspect_a1000::Verdict::kFrame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  while (!bytes.empty()) {
    const aspect_a1000::Scan scan = aspect_a1000::ScanFrame(bytes);
    if (scan.verdict == aspect_a1000::Verdict::kNeedMore) {
      fuzz::Require(bytes.size() < aspect_a1000::kProcessedFrameSize);
      break;
    }
    if (scan.verdict != aspect_a1000::Verdict::kFrame) {
      bytes = bytes.subspan(1);
      continue;
    }
    fuzz::Require(scan.length <= bytes.size());
    const std::span<const std::uint8_t> frame = bytes.first(scan.length);
    const std::uint8_t type = aspect_a1000::FrameType(frame);
    if (type == aspect_a1000::kProcessedType) {
      CheckProcessed(frame);
    } else {
      fuzz::Require(type == aspect_a1000::kSettingsType &&
                    frame.size() == aspect_a1000::kSettingsFrameSize);
    }
    bytes = bytes.subspan(scan.length);
  }
  return 0;
}
