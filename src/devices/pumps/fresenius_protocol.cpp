#include "devices/pumps/fresenius_protocol.h"

#include <array>
#include <cmath>

#include "devices/pumps/pump_driver.h"

namespace fresenius {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kChecksumDigits = 2;
// Address character, at least one text character, two checksum digits.
constexpr std::size_t kShortestFrameBody = 4;
constexpr long kHighestRateTenths = 0xFFFF;

struct PumpCommandRow {
  std::string_view text;
  char keyword;
};

constexpr std::array<PumpCommandRow, kPumpCommandCount> kPumpCommands = {{
    {"PR;", 'C'},
    {"PO", 'C'},
    {"PO;", 'C'},
    {"LE;d", 'd'},
    {"LE;r", 'r'},
    {"RV", 'C'},
    {"LE;c", 'c'},
    {"LE;ceab", 'c'},
    {"LE;dceab", 'd'},
    {"LE;e", 'e'},
    {"LE;a", 'a'},
    {"LE;b", 'b'},
    {"MO;1", 'C'},
    {"MO;2", 'C'},
    {"DC", 'C'},
    {"FC", 'C'},
    {"EP;", 'C'},
    {"AP", 'C'},
}};

// The value of an upper-case hexadecimal digit, or -1.
int UpperHexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The value of `count` upper-case hexadecimal digits at `position`, or nothing.
std::optional<long> UpperHexAt(std::string_view text, std::size_t position, std::size_t count) {
  if (position > text.size() || text.size() - position < count) {
    return std::nullopt;
  }
  long value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = UpperHexValue(text[position + i]);
    if (digit < 0) {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

// The `count` digits after the first `tag` of the reply.
std::optional<long> TaggedField(std::string_view reply, char tag, std::size_t count) {
  const std::size_t at = reply.find(tag);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  return UpperHexAt(reply, at + 1, count);
}

std::optional<int> TaggedIntField(std::string_view reply, char tag, std::size_t count) {
  const std::optional<long> value = TaggedField(reply, tag, count);
  if (!value) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

void AppendHexByte(std::string& text, std::uint8_t value) {
  text.push_back(kHexDigits[value >> 4]);
  text.push_back(kHexDigits[value & 0x0F]);
}

// Which alarm the alarm word names, in the order of their weight for the patient.
std::int16_t AlarmError(std::optional<int> alarmWord) {
  if (!alarmWord) {
    return PumpError::kCheckAlarm;
  }
  const int a = *alarmWord;
  if ((a & (0x0100 | 0x0200)) != 0) {
    return PumpError::kSyringeEmpty;
  }
  if ((a & (0x0020 | 0x0080 | 0x0002)) != 0) {
    return PumpError::kReseatSyringe;
  }
  if ((a & (0x0040 | 0x0004)) != 0) {
    return PumpError::kLineOccluded;
  }
  if ((a & 0x0400) != 0) {
    return PumpError::kLowBattery;
  }
  if ((a & 0x0800) != 0) {
    return PumpError::kCheckSyringeFlange;
  }
  return PumpError::kCheckAlarm;
}

std::int16_t PreAlarmError(std::optional<int> preAlarmByte) {
  if (!preAlarmByte) {
    return PumpError::kNone;
  }
  const int b = *preAlarmByte;
  if ((b & (0x01 | 0x02)) != 0) {
    return PumpError::kSyringeNearlyEmpty;
  }
  if ((b & 0x04) != 0) {
    return PumpError::kLowBattery;
  }
  if ((b & 0x08) != 0) {
    return PumpError::kNearlyOcclusion;
  }
  return PumpError::kNone;
}

// The control field: two digits after the one separator that follows the status byte.
std::optional<int> ControlFieldAfter(std::string_view reply, std::size_t statusTag) {
  const std::size_t separator = statusTag + 3;
  if (separator >= reply.size() || UpperHexValue(reply[separator]) >= 0) {
    return std::nullopt;
  }
  const std::optional<long> value = UpperHexAt(reply, separator + 1, 2);
  if (!value) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

}  // namespace

// --- Link frames ---

std::uint8_t FrameChecksum(std::string_view addressAndText) {
  unsigned sum = 0;
  for (const char c : addressAndText) {
    sum += static_cast<std::uint8_t>(c);
  }
  return static_cast<std::uint8_t>((sum & 0xFFu) ^ 0xFFu);
}

std::string BuildLinkFrame(int address, std::string_view text) {
  if (address < kBaseAddress || address > kHighestAddress ||
      text.size() + 5 >= kUnsendableFrameSize) {
    return {};
  }
  std::string frame;
  frame.reserve(text.size() + 5);
  frame.push_back(kStx);
  frame.push_back(static_cast<char>('0' + address));
  frame.append(text);
  AppendHexByte(frame, FrameChecksum(std::string_view(frame).substr(1)));
  frame.push_back(kEtx);
  return frame;
}

std::optional<LinkFrame> CheckFrame(std::string_view body) {
  if (body.size() < kShortestFrameBody) {
    return std::nullopt;
  }
  const std::size_t textEnd = body.size() - kChecksumDigits;
  std::string digits(body.substr(textEnd));
  for (char& c : digits) {
    if (c >= 'a' && c <= 'f') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  const std::optional<long> checksum = UpperHexAt(digits, 0, kChecksumDigits);
  if (!checksum) {
    return std::nullopt;
  }
  unsigned sum = static_cast<unsigned>(*checksum);
  for (std::size_t i = 0; i < textEnd; ++i) {
    sum += static_cast<std::uint8_t>(body[i]);
  }
  if ((sum & 0xFFu) != 0xFFu) {
    return std::nullopt;
  }
  LinkFrame frame;
  frame.address = static_cast<std::uint8_t>(body[0]) - '0';
  frame.text.assign(body.substr(1, textEnd - 1));
  return frame;
}

LinkDecoder::Event LinkDecoder::Feed(std::uint8_t byte) {
  Event event;
  switch (static_cast<char>(byte)) {
    case kStx:
      state_ = kInFrame;
      buffer_.clear();
      return event;
    case kEtx:
      // An ETX outside a frame ends nothing: the last frame must not be taken twice.
      if (state_ != kInFrame) {
        state_ = kIdle;
        return event;
      }
      return EndFrame();
    case kEnq:
      event.kind = Kind::kPoll;
      return event;
    case kAck:
      state_ = kIdle;
      event.kind = Kind::kAck;
      return event;
    case kNak:
      state_ = kAfterNak;
      return event;
    default:
      break;
  }
  if (state_ == kInFrame) {
    buffer_.push_back(static_cast<char>(byte));
    if (buffer_.size() >= kReceiveBufferSize) {
      state_ = kIdle;
      buffer_.clear();
    }
  } else if (state_ == kAfterNak) {
    state_ = kIdle;
    event.kind = Kind::kNak;
    event.reason = byte;
  }
  return event;
}

LinkDecoder::Event LinkDecoder::EndFrame() {
  Event event;
  state_ = kIdle;
  std::optional<LinkFrame> frame = CheckFrame(buffer_);
  buffer_.clear();
  if (frame) {
    event.kind = Kind::kFrame;
    event.frame = std::move(*frame);
  } else {
    event.kind = Kind::kBadFrame;
  }
  return event;
}

// --- Pump commands ---

std::optional<std::string> RateParameter(double rate_ml_h) {
  double tenths = rate_ml_h * 10.0;
  if (!(tenths > 0.0)) {
    tenths = 0.0;
  }
  if (tenths >= static_cast<double>(kHighestRateTenths + 1)) {
    return std::nullopt;
  }
  const auto value = static_cast<unsigned>(std::trunc(tenths));
  std::string text;
  AppendHexByte(text, static_cast<std::uint8_t>(value >> 8));
  AppendHexByte(text, static_cast<std::uint8_t>(value & 0xFFu));
  return text;
}

std::optional<std::string> BuildPumpCommand(int index, double rate_ml_h, std::string_view text) {
  if (index < 0 || index >= kPumpCommandCount) {
    return std::nullopt;
  }
  std::string command(kPumpCommands[static_cast<std::size_t>(index)].text);
  if (index == kSetRate || index == kStopAtRate) {
    const std::optional<std::string> rate = RateParameter(rate_ml_h);
    if (!rate) {
      return std::nullopt;
    }
    command += *rate;
  } else if (index == kEnterText) {
    command.append(text);
  }
  if (command.size() > kLongestCommandText) {
    return std::nullopt;
  }
  return command;
}

char ReplyKeyword(int index) {
  if (index < 0 || index >= kPumpCommandCount) {
    return 0;
  }
  return kPumpCommands[static_cast<std::size_t>(index)].keyword;
}

bool AnswersCommand(std::string_view reply, int index) {
  const char keyword = ReplyKeyword(index);
  return IsInformationReply(reply) ||
         (keyword != 0 && reply.find(keyword) != std::string_view::npos);
}

bool IsInformationReply(std::string_view reply) {
  return reply.find("I;") != std::string_view::npos;
}

std::optional<int> InformationCode(std::string_view reply) {
  const std::size_t at = reply.find("I;");
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<long> code = UpperHexAt(reply, at + 2, 2);
  if (!code) {
    return std::nullopt;
  }
  return static_cast<int>(*code);
}

// --- Reply fields ---

std::optional<int> StatusByte(std::string_view reply) {
  return TaggedIntField(reply, 'c', 2);
}

std::optional<int> ControlField(std::string_view reply) {
  const std::size_t at = reply.find('c');
  if (at == std::string_view::npos || !UpperHexAt(reply, at + 1, 2)) {
    return std::nullopt;
  }
  return ControlFieldAfter(reply, at);
}

std::optional<int> AlarmWord(std::string_view reply) {
  return TaggedIntField(reply, 'a', 4);
}

std::optional<int> PreAlarmByte(std::string_view reply) {
  return TaggedIntField(reply, 'b', 2);
}

std::optional<int> RateTenths(std::string_view reply) {
  return TaggedIntField(reply, 'd', 4);
}

std::optional<long> VolumeMicrolitres(std::string_view reply) {
  return TaggedField(reply, 'r', 6);
}

// An error outranks the syringe acknowledgement, which outranks an alarm, which outranks a
// pre-alarm; a pre-alarm does not stop the infusion (its codes are below 101).
std::optional<StatusReading> ParseStatus(std::string_view reply) {
  if (reply.empty() || IsInformationReply(reply)) {
    return std::nullopt;
  }
  const std::optional<int> status = StatusByte(reply);
  if (!status) {
    return std::nullopt;
  }
  StatusReading reading;
  reading.statusByte = *status;
  if ((*status & kStatusError) != 0) {
    reading.pumpError = PumpError::kCheckError;
  } else if (ControlField(reply) == 1) {
    reading.pumpError = PumpError::kNoControlAckSyringe;
  } else if ((*status & kStatusAlarm) != 0) {
    reading.pumpError = AlarmError(AlarmWord(reply));
  } else if ((*status & kStatusPreAlarm) != 0) {
    reading.pumpError = PreAlarmError(PreAlarmByte(reply));
  }
  return reading;
}

}  // namespace fresenius
