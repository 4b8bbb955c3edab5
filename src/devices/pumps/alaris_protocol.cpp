#include "devices/pumps/alaris_protocol.h"

#include <cmath>
#include <cstdio>

namespace alaris {
namespace {

constexpr double kHighestValue = 9999.9;
constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::size_t kNumberStart = 7;

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

std::uint8_t Byte(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

}  // namespace

const CommandEntry& Entry(Command command) {
  return kCommands[static_cast<std::size_t>(command)];
}

std::string CommandText(Command command, double value) {
  const CommandEntry& entry = Entry(command);
  std::string text(entry.text);
  if (entry.takesValue) {
    if (!(value > 0)) {
      value = 0;
    }
    char field[16];
    std::snprintf(field, sizeof field, "%04.1f", std::fmin(value, kHighestValue));
    text.append(field);
  }
  return text;
}

std::uint16_t Crc(std::string_view bytes) {
  std::uint16_t reg = 0;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    for (int bit = 7; bit >= 0; --bit) {
      const bool carry = (reg & 0x8000u) != 0;
      reg = static_cast<std::uint16_t>(reg << 1);
      if (carry) {
        reg ^= kPolynomial;
      }
      if (((byte >> bit) & 1u) != 0) {
        reg ^= 1u;
      }
    }
  }
  return reg;
}

std::string BuildFrame(std::uint8_t address, std::string_view text) {
  const std::size_t length = text.size();
  std::string frame;
  frame.reserve(length + kFrameOverhead);
  frame.push_back(static_cast<char>(kFlag));
  frame.push_back(static_cast<char>(address));
  frame.push_back(static_cast<char>(kDc3));
  frame.push_back(static_cast<char>((length >> 8) & 0xFFu));
  frame.push_back(static_cast<char>(length & 0xFFu));
  frame.append(text);
  const std::uint16_t crc = Crc(std::string_view(frame).substr(1));
  frame.push_back(static_cast<char>(crc >> 8));
  frame.push_back(static_cast<char>(crc & 0xFFu));
  frame.push_back(static_cast<char>(kFlag));
  return frame;
}

std::string ToHexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0Fu]);
  }
  return text;
}

std::string BuildWireFrame(std::uint8_t address, std::string_view text, bool asciiComms) {
  const std::string frame = BuildFrame(address, text);
  return asciiComms ? ToHexText(frame) : frame;
}

ScanResult ScanFrame(std::string_view bytes) {
  ScanResult result;
  const auto invalid = [&result] {
    result.kind = ScanResult::Kind::kInvalid;
    return result;
  };
  if (bytes.empty()) {
    return result;
  }
  if (Byte(bytes, 0) != kFlag || (bytes.size() > 2 && Byte(bytes, 2) != kDc3)) {
    return invalid();
  }
  if (bytes.size() < 5) {
    return result;
  }
  const std::size_t length = (std::size_t{Byte(bytes, 3)} << 8) | Byte(bytes, 4);
  if (length > kMaxTextLength) {
    return invalid();
  }
  if (bytes.size() < length + kFrameOverhead) {
    return result;
  }
  if (Byte(bytes, length + 7) != kFlag) {
    return invalid();
  }
  const std::uint16_t crc =
      static_cast<std::uint16_t>((Byte(bytes, length + 5) << 8) | Byte(bytes, length + 6));
  if (Crc(bytes.substr(1, length + 4)) != crc) {
    result.checksumWrong = true;
    return invalid();
  }
  result.kind = ScanResult::Kind::kComplete;
  result.length = length + kFrameOverhead;
  result.address = Byte(bytes, 1);
  result.text = std::string(bytes.substr(5, length));
  return result;
}

// Decodes the hexadecimal pairs at the start and hands them to the binary framer; a character
// that is no hexadecimal digit ends what can belong to a frame.
ScanResult ScanHexFrame(std::string_view characters) {
  std::string bytes;
  std::size_t i = 0;
  bool stopped = false;
  while (i + 1 < characters.size() && bytes.size() < kMaxTextLength + kFrameOverhead) {
    const int high = HexValue(characters[i]);
    const int low = HexValue(characters[i + 1]);
    if (high < 0 || low < 0) {
      stopped = true;
      break;
    }
    bytes.push_back(static_cast<char>((high << 4) | low));
    i += 2;
  }
  if (!stopped && i < characters.size() && HexValue(characters[i]) < 0) {
    stopped = true;
  }
  ScanResult result = ScanFrame(bytes);
  if (result.kind == ScanResult::Kind::kComplete) {
    result.length *= 2;
  } else if (result.kind == ScanResult::Kind::kNeedMore && stopped) {
    result.kind = ScanResult::Kind::kInvalid;
  }
  return result;
}

StatusWords InterpretStatus(std::string_view reply) {
  StatusWords words;
  if (Contains(reply, "ON HOLD")) {
    words.runState = kRunOnHold;
  } else if (Contains(reply, "INFUSING")) {
    words.runState = kRunInfusing;
  }
  words.lowBattery = Contains(reply, "LOW BAT");
  words.alarm = Contains(reply, "ALARM");
  return words;
}

bool IsAccepted(std::string_view reply) {
  return Contains(reply, "ACK");
}

bool IsRefused(std::string_view reply) {
  return Contains(reply, "NAK");
}

std::optional<double> ParseNumber(std::string_view reply) {
  if (reply.size() <= kNumberStart) {
    return std::nullopt;
  }
  std::string_view field = reply.substr(kNumberStart);
  field = field.substr(0, field.find('m'));
  while (!field.empty() && field.front() == ' ') {
    field.remove_prefix(1);
  }
  while (!field.empty() && field.back() == ' ') {
    field.remove_suffix(1);
  }
  double number = 0;
  int decimals = 0;
  bool inDecimals = false;
  bool anyDigit = false;
  for (char c : field) {
    if (c == '.' && !inDecimals) {
      inDecimals = true;
      continue;
    }
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    anyDigit = true;
    number = number * 10 + (c - '0');
    if (inDecimals) {
      ++decimals;
    }
  }
  if (!anyDigit) {
    return std::nullopt;
  }
  return number / std::pow(10.0, decimals);
}

}  // namespace alaris
