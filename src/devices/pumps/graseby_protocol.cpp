#include "devices/pumps/graseby_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace graseby {

namespace {

constexpr std::size_t kChecksumDigits = 2;
constexpr std::string_view kAcknowledged = "OK";
constexpr std::string_view kRefused = "CE";
constexpr std::size_t kAckLength = 2;
constexpr std::size_t kNameLength = 4;
constexpr std::size_t kStateLength = 4;
constexpr int kDigitsBeforeLetters = 10;

// Value of a hexadecimal digit in either case; -1 for any other byte.
int HexDigitValue(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    return byte - '0';
  }
  if (byte >= 'A' && byte <= 'F') {
    return byte - 'A' + kDigitsBeforeLetters;
  }
  if (byte >= 'a' && byte <= 'f') {
    return byte - 'a' + kDigitsBeforeLetters;
  }
  return -1;
}

// A digit of the total: its value, a letter counting from 10 at "A"; -1 for any other byte.
int TotalDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'z') {
    c = static_cast<char>(c - 'a' + 'A');
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + kDigitsBeforeLetters;
  }
  return -1;
}

std::size_t FindByte(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t limit,
                     char wanted) {
  const std::size_t end = std::min(bytes.size(), limit);
  for (std::size_t i = from; i < end; ++i) {
    if (bytes[i] == static_cast<std::uint8_t>(wanted)) {
      return i;
    }
  }
  return bytes.size() < limit ? bytes.size() : limit;
}

}  // namespace

std::string_view CommandName(Command command) {
  return kCommandNames[static_cast<std::size_t>(command)];
}

bool CarriesRate(Command command) {
  return command == Command::kChangeRate || command == Command::kCheckRate;
}

std::int64_t RateInTenths(double rate_ml_h) {
  if (!(rate_ml_h > 0)) {
    return 0;
  }
  const double rate = std::min(rate_ml_h, kHighestFrameRate);
  return static_cast<std::int64_t>(rate * 10.0 + 0.5);
}

std::uint8_t Checksum(std::string_view bytes) {
  unsigned sum = 0;
  for (const char c : bytes) {
    sum += static_cast<std::uint8_t>(c);
  }
  return static_cast<std::uint8_t>(sum & 0xFFu);
}

std::string BuildFrame(Command command, double rate_ml_h) {
  std::string frame(1, kFrameStart);
  frame.append(CommandName(command));
  if (CarriesRate(command)) {
    frame.append(std::to_string(RateInTenths(rate_ml_h)));
  }
  frame.push_back(kFrameEnd);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", Checksum(frame));
  frame.append(digits, kChecksumDigits);
  frame.push_back(kCarriageReturn);
  return frame;
}

FrameScan ScanReply(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return {FrameStatus::kNeedMore, 0};
  }
  if (bytes[0] != static_cast<std::uint8_t>(kFrameStart)) {
    return {FrameStatus::kInvalid, 1};
  }
  const std::size_t end = FindByte(bytes, 1, kReplyBufferSize, kFrameEnd);
  if (end >= kReplyBufferSize) {
    return {FrameStatus::kInvalid, 1};
  }
  if (end >= bytes.size()) {
    return {FrameStatus::kNeedMore, 0};
  }
  const std::size_t trailerStart = end + 1 + kChecksumDigits;
  const std::size_t trailerLimit = trailerStart + kLongestReplyTrailer + 1;
  if (bytes.size() <= trailerStart) {
    return {FrameStatus::kNeedMore, 0};
  }
  const std::size_t cr = FindByte(bytes, trailerStart, trailerLimit, kCarriageReturn);
  if (cr >= trailerLimit) {
    return {FrameStatus::kInvalid, 1};
  }
  if (cr >= bytes.size()) {
    return {FrameStatus::kNeedMore, 0};
  }
  return {FrameStatus::kFrame, cr + 1};
}

bool ReplyChecksumMatches(std::span<const std::uint8_t> frame) {
  const std::string_view body = ReplyBody(frame);
  const std::size_t end = body.size() + 1;  // the ">"
  if (frame.size() < end + 1 + kChecksumDigits) {
    return false;
  }
  const int high = HexDigitValue(frame[end + 1]);
  const int low = HexDigitValue(frame[end + 2]);
  if (high < 0 || low < 0) {
    return false;
  }
  const std::string_view span(reinterpret_cast<const char*>(frame.data()), end + 1);
  return Checksum(span) == static_cast<std::uint8_t>(high * 16 + low);
}

std::string_view ReplyBody(std::span<const std::uint8_t> frame) {
  if (frame.empty() || frame[0] != static_cast<std::uint8_t>(kFrameStart)) {
    return {};
  }
  const std::size_t end = FindByte(frame, 1, frame.size(), kFrameEnd);
  if (end >= frame.size()) {
    return {};
  }
  return {reinterpret_cast<const char*>(frame.data()) + 1, end - 1};
}

ReplyCheck CheckReply(std::string_view body, Command command) {
  ReplyCheck check;
  if (body.size() < kReplyHeaderLength) {
    return check;
  }
  const std::string_view ack = body.substr(0, kAckLength);
  if (ack != kAcknowledged && ack != kRefused) {
    return check;
  }
  if (body.substr(kAckLength, kNameLength) != CommandName(command)) {
    return check;
  }
  check.refused = ack == kRefused;
  const std::string_view word = body.substr(kAckLength + kNameLength, kStateLength);
  for (std::size_t i = 0; i < kStateWords.size(); ++i) {
    if (word == kStateWords[i]) {
      check.kind = ReplyKind::kValid;
      check.state = static_cast<RunState>(i);
      return check;
    }
  }
  check.kind = ReplyKind::kUnknownState;
  return check;
}

bool ParseTotal(std::string_view body, double& total_ml) {
  if (body.size() <= kReplyHeaderLength) {
    return false;
  }
  const std::string_view digits = body.substr(kReplyHeaderLength);
  if (digits.size() > kLongestTotalDigits) {
    return false;
  }
  std::int64_t tenths = 0;
  for (const char c : digits) {
    const int value = TotalDigitValue(c);
    if (value < 0) {
      return false;
    }
    tenths = tenths * 10 + value;
  }
  total_ml = static_cast<double>(tenths) / 10.0;
  return true;
}

}  // namespace graseby
