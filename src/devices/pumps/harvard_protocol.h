// The Harvard 22 syringe pump's RS-232 command language: building command lines, framing and
// parsing the pump's replies, and what each prompt character means. No I/O, no clock.
//
// Implementor's notes
// - Line: 9600 baud, 8 data bits, two stop bits. One command at a time; the pump answers every
//   line it receives.
// - Command line: three upper-case letters, for a value command a blank and the value as
//   "%07.3f", then CR. Rate 10 ml/h: "MLH 010.000" CR = 4D 4C 48 20 30 31 30 2E 30 30 30 0D.
//   Negative values (and values that are no number) are sent as 0.
// - Reply: CR LF, then for a query its data characters (8 for DIA, RAT, VOL, TAR, VER, 4 for
//   RNG), CR LF again, and one prompt character that tells the pump's state:
//   ":" stopped, ">" infusing, "<" withdrawing, "*" stalled. A value outside the pump's range
//   is answered "OOR" instead: its "O" stands for the prompt "!". Carriage returns and line
//   feeds after the first CR LF carry nothing. No checksum.
//   Example, VOL with 12.34 ml delivered while infusing:
//   0D 0A 20 31 32 2E 33 34 30 30 0D 0A 3E (CR LF " 12.3400" CR LF ">").
// - Everything before the first CR LF is noise of an earlier exchange and is skipped. A reply
//   that has not ended within kMaxReplyCharacters characters after its CR LF is not one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harvard {

enum class Command : int {
  kRun = 0,
  kStop = 1,
  kClearVolume = 2,
  kClearTarget = 3,
  kReverse = 4,
  kRateMlPerMin = 5,
  kRateUlPerMin = 6,
  kRateMlPerHour = 7,
  kRateUlPerHour = 8,
  kDiameter = 9,
  kTargetVolume = 10,
  kKeypad = 11,
  kQueryDiameter = 12,
  kQueryRate = 13,
  kQueryVolume = 14,
  kQueryTarget = 15,
  kQueryVersion = 16,
  kQueryRange = 17,
};

inline constexpr std::size_t kCommandCount = 18;

struct CommandEntry {
  std::string_view text;   // a complete line, or the head of a value command
  bool takesValue;         // the value follows the text as "%07.3f" and CR
  std::size_t dataLength;  // characters of data a query answers; 0 for commands
};

inline constexpr std::array<CommandEntry, kCommandCount> kCommands = {{
    {"RUN\r", false, 0},
    {"STP\r", false, 0},
    {"CLV\r", false, 0},
    {"CLT\r", false, 0},
    {"REV\r", false, 0},
    {"MLM ", true, 0},
    {"ULM ", true, 0},
    {"MLH ", true, 0},
    {"ULH ", true, 0},
    {"MMD ", true, 0},
    {"MLT ", true, 0},
    {"KEY\r", false, 0},
    {"DIA\r", false, 8},
    {"RAT\r", false, 8},
    {"VOL\r", false, 8},
    {"TAR\r", false, 8},
    {"VER\r", false, 8},
    {"RNG\r", false, 4},
}};

const CommandEntry& Entry(Command command);

// The line for `command`; `value` is used by value commands only. Values above 9999.999 are
// sent as 9999.999, so that a line never outgrows the pump's field.
std::string BuildCommand(Command command, double value = 0.0);

// The pump's state after a prompt.
inline constexpr char kPromptStopped = ':';
inline constexpr char kPromptInfusing = '>';
inline constexpr char kPromptWithdrawing = '<';
inline constexpr char kPromptStalled = '*';
// Stands for the pump's out-of-range answer.
inline constexpr char kPromptOutOfRange = '!';
inline constexpr char kOutOfRangeLetter = 'O';

inline constexpr std::size_t kMaxReplyCharacters = 20;

struct Reply {
  char prompt = 0;
  std::string data;  // a query's data characters as they came
};

// What the framer makes of the bytes received so far.
struct ScanResult {
  enum class Kind { kNeedMore, kInvalid, kComplete };
  Kind kind = Kind::kNeedMore;
  std::size_t length = 0;  // kComplete: bytes the reply took from the start of `bytes`
  Reply reply;             // kComplete
};

// Looks for one reply at the start of `bytes` for a command whose answer carries
// `dataLength` data characters. kInvalid: the first byte cannot start a reply; drop it and
// scan again.
ScanResult ScanReply(std::string_view bytes, std::size_t dataLength);

// Run states as the driver keeps them.
inline constexpr std::int16_t kRunStopped = 0;
inline constexpr std::int16_t kRunInfusing = 1;
inline constexpr std::int16_t kRunWithdrawing = 2;
inline constexpr std::int16_t kRunStalled = 3;

// What a prompt says about the pump. A stall is taken for an empty syringe when no more than
// kEmptySyringeLeft_ml is left in it.
struct PromptMeaning {
  std::optional<std::int16_t> runState;  // unchanged when empty
  std::int16_t pumpError = 0;
};
inline constexpr double kEmptySyringeLeft_ml = 1.0;
PromptMeaning InterpretPrompt(char prompt, double syringeLeft_ml);

// A number of the pump's data field: digits (a letter counts from 10 at "A", either case),
// blanks skipped, at most one "." that starts the count of decimals. Nothing for a field
// without digits or with any other character.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace harvard
