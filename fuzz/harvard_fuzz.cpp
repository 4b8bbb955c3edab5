// libFuzzer target for the Harvard 22 reply parser: the input (after one byte that picks the
// command answered, and so the data length expected) is a received stream, scanned as the
// driver scans it. A reply taken lies within the input and carries no more data than the
// command's; its prompt maps to a known run state, and a number read is finite and not
// negative.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/pumps/harvard_protocol.h"
#include "fuzz_check.h"

namespace {

void CheckReply(const harvard::Reply& reply, std::size_t dataLength, double syringeLeft_ml) {
  fuzz::Require(reply.data.size() <= dataLength);
  const harvard::PromptMeaning meaning = harvard::InterpretPrompt(reply.prompt, syringeLeft_ml);
  if (meaning.runState.has_value()) {
    fuzz::Require(*meaning.runState >= harvard::kRunStopped &&
                  *meaning.runState <= harvard::kRunStalled);
  }
  const std::optional<double> number = harvard::ParseNumber(reply.data);
  if (number.has_value()) {
    fuzz::RequireWithin(*number, 0.0, 1e300);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Split input = fuzz::SplitSelector(data, size);
  const auto command = static_cast<harvard::Command>(input.selector % harvard::kCommandCount);
  const std::size_t dataLength = harvard::Entry(command).dataLength;
  const double syringeLeft_ml = (input.selector & 0x80) != 0 ? 0.5 : 20.0;
  std::string_view bytes = fuzz::AsText(input.rest);
  // The front of the stream read as a data field as long as a reply can carry.
  const std::optional<double> field =
      harvard::ParseNumber(bytes.substr(0, harvard::kMaxReplyCharacters));
  if (field.has_value()) {
    fuzz::RequireWithin(*field, 0.0, 1e300);
  }
  while (!bytes.empty()) {
    const harvard::ScanResult scan = harvard::ScanReply(bytes, dataLength);
    if (scan.kind == harvard::ScanResult::Kind::kNeedMore) {
      break;
    }
    if (scan.kind == harvard::ScanResult::Kind::kInvalid) {
      bytes.remove_prefix(1);
      continue;
    }
    fuzz::Require(scan.length > 0 && scan.length <= bytes.size());
    CheckReply(scan.reply, dataLength, syringeLeft_ml);
    bytes.remove_prefix(scan.length);
  }
  return 0;
}
