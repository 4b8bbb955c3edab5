// libFuzzer target for the Alaris TIVA reply parser: the input (after one byte whose low bit
// picks the binary or the hexadecimal-text form) is a received stream, scanned as the driver
// scans it. A frame taken lies within the input, its text is no longer than a reply may be
// and its CRC holds; the words of its text map to a known run state and a number read is
// finite and not negative.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/pumps/alaris_protocol.h"
#include "fuzz_check.h"

namespace {

void CheckText(std::string_view text) {
  const alaris::StatusWords status = alaris::InterpretStatus(text);
  fuzz::Require(status.runState >= alaris::kRunOnHold && status.runState <= alaris::kRunOther);
  alaris::IsAccepted(text);
  alaris::IsRefused(text);
  const std::optional<double> number = alaris::ParseNumber(text);
  if (number.has_value()) {
    fuzz::RequireWithin(*number, 0.0, 1e300);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Split input = fuzz::SplitSelector(data, size);
  const bool asciiComms = (input.selector & 1) != 0;
  std::string_view bytes = fuzz::AsText(input.rest);
  while (!bytes.empty()) {
    const alaris::ScanResult scan =
        asciiComms ? alaris::ScanHexFrame(bytes) : alaris::ScanFrame(bytes);
    if (scan.kind == alaris::ScanResult::Kind::kNeedMore) {
      break;
    }
    if (scan.kind == alaris::ScanResult::Kind::kInvalid) {
      bytes.remove_prefix(1);
      continue;
    }
    const std::size_t wireBytes =
        (scan.text.size() + alaris::kFrameOverhead) * (asciiComms ? 2 : 1);
    fuzz::Require(scan.length == wireBytes && scan.length <= bytes.size());
    fuzz::Require(scan.text.size() <= alaris::kMaxTextLength);
    // The frame built again from what was read is the frame received (CRC included).
    if (!asciiComms) {
      fuzz::Require(alaris::BuildFrame(scan.address, scan.text) == bytes.substr(0, scan.length));
    }
    CheckText(scan.text);
    bytes.remove_prefix(scan.length);
  }
  return 0;
}
