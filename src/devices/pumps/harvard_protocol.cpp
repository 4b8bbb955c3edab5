#include "devices/pumps/harvard_protocol.h"

#include <cmath>
#include <cstdio>

#include "devices/pumps/pump_driver.h"

namespace harvard {
namespace {

constexpr double kHighestValue = 9999.999;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

const CommandEntry& Entry(Command command) {
  return kCommands[static_cast<std::size_t>(command)];
}

std::string BuildCommand(Command command, double value) {
  const CommandEntry& entry = Entry(command);
  std::string line(entry.text);
  if (!entry.takesValue) {
    return line;
  }
  if (!(value > 0)) {
    value = 0;
  }
  char field[16];
  std::snprintf(field, sizeof field, "%07.3f", std::fmin(value, kHighestValue));
  line.append(field);
  line.push_back('\r');
  return line;
}

ScanResult ScanReply(std::string_view bytes, std::size_t dataLength) {
  ScanResult result;
  if (bytes.empty()) {
    return result;
  }
  if (bytes[0] != '\r' || (bytes.size() > 1 && bytes[1] != '\n')) {
    result.kind = ScanResult::Kind::kInvalid;
    return result;
  }
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    if (i - 2 >= kMaxReplyCharacters) {
      result.kind = ScanResult::Kind::kInvalid;
      return result;
    }
    const char c = bytes[i];
    if (IsLineEnd(c)) {
      continue;
    }
    if (c == kOutOfRangeLetter) {
      result.reply.prompt = kPromptOutOfRange;
    } else if (result.reply.data.size() < dataLength) {
      result.reply.data.push_back(c);
      continue;
    } else {
      result.reply.prompt = c;
    }
    result.kind = ScanResult::Kind::kComplete;
    result.length = i + 1;
    return result;
  }
  result.reply = Reply{};
  return result;
}

PromptMeaning InterpretPrompt(char prompt, double syringeLeft_ml) {
  switch (prompt) {
    case kPromptStopped:
      return {kRunStopped, 0};
    case kPromptInfusing:
      return {kRunInfusing, 0};
    case kPromptWithdrawing:
      return {kRunWithdrawing, 0};
    case kPromptStalled:
      return {kRunStalled, syringeLeft_ml > kEmptySyringeLeft_ml ? PumpError::kStalled
                                                                 : PumpError::kSyringeEmpty};
    case kPromptOutOfRange:
      return {std::nullopt, PumpError::kInvalidInfusionRate};
    default:
      return {std::nullopt, PumpError::kInvalidPumpStatus};
  }
}

std::optional<double> ParseNumber(std::string_view text) {
  double number = 0;
  int decimals = 0;
  bool inDecimals = false;
  bool anyDigit = false;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 10;
    } else if (c == ' ') {
      continue;
    } else if (c == '.' && !inDecimals) {
      inDecimals = true;
      continue;
    } else {
      return std::nullopt;
    }
    number = number * 10 + digit;
    anyDigit = true;
    if (inDecimals) {
      ++decimals;
    }
  }
  if (!anyDigit) {
    return std::nullopt;
  }
  // A field of hundreds of digits would give infinity over infinity: no number at all.
  const double value = number / std::pow(10.0, decimals);
  return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

}  // namespace harvard
