// libFuzzer target for the Graseby 3400 reply parser: the input (after one byte that picks the
// command answered) is a received stream, worked through as the driver works through its
// reply buffer. Every frame the framer accepts lies within the input, starts with "<" and ends
// with its carriage return; every reply checked names a known state, and every total read is
// a finite volume of at most seven digits of tenths.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/pumps/graseby_protocol.h"
#include "fuzz_check.h"

namespace {

// Seven digits, each worth up to 35 ("Z"), in tenths of ml.
constexpr double kLargestTotal_ml = 35.0 * 1111111.0 / 10.0;

void CheckFrame(std::span<const std::uint8_t> frame, graseby::Command command) {
  fuzz::Require(frame.front() == static_cast<std::uint8_t>(graseby::kFrameStart));
  fuzz::Require(frame.back() == static_cast<std::uint8_t>(graseby::kCarriageReturn));
  graseby::ReplyChecksumMatches(frame);
  const std::string_view body = graseby::ReplyBody(frame);
  fuzz::Require(body.size() + 2 <= frame.size() && body.size() <= graseby::kReplyBufferSize);
  const graseby::ReplyCheck check = graseby::CheckReply(body, command);
  if (check.kind == graseby::ReplyKind::kValid) {
    const auto state = static_cast<int>(check.state);
    fuzz::Require(state >= 0 && state < static_cast<int>(graseby::kStateWords.size()));
  }
  double total_ml = -1.0;
  if (graseby::ParseTotal(body, total_ml)) {
    fuzz::RequireWithin(total_ml, 0.0, kLargestTotal_ml);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Split input = fuzz::SplitSelector(data, size);
  const auto command =
      static_cast<graseby::Command>(input.selector % graseby::kCommandNames.size());
  std::span<const std::uint8_t> bytes = input.rest;
  while (!bytes.empty()) {
    const graseby::FrameScan scan = graseby::ScanReply(bytes);
    if (scan.status == graseby::FrameStatus::kNeedMore) {
      fuzz::Require(bytes.size() < graseby::kLongestReplyFrame);
      break;
    }
    if (scan.status == graseby::FrameStatus::kInvalid) {
      bytes = bytes.subspan(1);
      continue;
    }
    fuzz::Require(scan.length > 0 && scan.length <= bytes.size() &&
                  scan.length <= graseby::kLongestReplyFrame);
    CheckFrame(bytes.first(scan.length), command);
    bytes = bytes.subspan(scan.length);
  }
  return 0;
}
