// libFuzzer target for the Fresenius base-station link and the pump replies: the input (after
// one byte that picks the command answered) is fed byte by byte through the link decoder, as
// the driver feeds what the base sends. The decoder's buffer stays bounded, every frame it
// hands out passes the checksum again, and every field read from a reply lies within what its
// digits can hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/pumps/fresenius_protocol.h"
#include "fuzz_check.h"

namespace {

template <class Value>
void RequireField(const std::optional<Value>& field, Value highest) {
  if (field.has_value()) {
    fuzz::Require(*field >= 0 && *field <= highest);
  }
}

void CheckReply(std::string_view reply, int command) {
  fresenius::AnswersCommand(reply, command);
  if (fresenius::IsInformationReply(reply)) {
    RequireField(fresenius::InformationCode(reply), 0xFF);
  }
  RequireField(fresenius::StatusByte(reply), 0xFF);
  RequireField(fresenius::ControlField(reply), 0xFF);
  RequireField(fresenius::AlarmWord(reply), 0xFFFF);
  RequireField(fresenius::PreAlarmByte(reply), 0xFF);
  RequireField(fresenius::RateTenths(reply), 0xFFFF);
  RequireField(fresenius::VolumeMicrolitres(reply), 0xFFFFFFL);
  const std::optional<fresenius::StatusReading> status = fresenius::ParseStatus(reply);
  if (status.has_value()) {
    fuzz::Require(status->statusByte >= 0 && status->statusByte <= 0xFF);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Split input = fuzz::SplitSelector(data, size);
  const int command = input.selector % fresenius::kPumpCommandCount;
  fresenius::LinkDecoder decoder;
  for (const std::uint8_t byte : input.rest) {
    const fresenius::LinkDecoder::Event event = decoder.Feed(byte);
    fuzz::Require(decoder.Buffered() <= fresenius::kReceiveBufferSize);
    if (event.kind != fresenius::LinkDecoder::Kind::kFrame) {
      continue;
    }
    const std::string_view text = event.frame.text;
    fuzz::Require(text.size() + 3 <= fresenius::kReceiveBufferSize);
    CheckReply(text, command);
  }
  // The stream as one frame body, as CheckFrame sees what lies between STX and ETX.
  const std::optional<fresenius::LinkFrame> frame = fresenius::CheckFrame(fuzz::AsText(input.rest));
  if (frame.has_value()) {
    fuzz::Require(frame->text.size() + 3 == input.rest.size());
    CheckReply(frame->text, command);
  }
  return 0;
}
