// The Alaris/IVAC TIVA (P6000 family) syringe pump's computer protocol: command texts, the
// CRC-protected frame, its hexadecimal-text form, the framer for replies and the words of the
// replies. No I/O, no clock.
//
// Implementor's notes
// - Line: 9600 baud, 8 data bits, one stop bit. One command at a time; each is answered by a
//   frame of the same form.
// - Frame, L the length of the text:
//     7E | address | 13 (DC3) | L high | L low | text (L bytes) | CRC high | CRC low | 7E
//   L + 8 bytes; no byte stuffing: the length field, not the flag, says where a frame ends.
// - CRC: a 16-bit register starts at 0; for every byte from the address to the last text byte,
//   for every bit from the most significant: shift the register left by one and, if the bit
//   shifted out was 1, XOR it with 1021 (hex); then XOR the data bit into the lowest bit. No
//   bytes are fed through after the data (so this is not the XMODEM CRC, which gives 31C3 for
//   "123456789" where this one gives BEEF).
// - Hexadecimal text form: every byte of the whole frame as two upper-case hexadecimal digits,
//   2L + 16 characters; replies may use either case.
// - Example, "0,ST ?" to address 1:
//     7E 01 13 00 06 30 2C 53 54 20 3F DB 43 7E
//   as text "7E01130006302C5354203FDB437E".
// - Replies carry at most kMaxTextLength bytes of text. A frame with a wrong CRC is no reply
//   (the framer says so, so that the driver can tell a damaged reply from a missing one).
// - Reply words: "ACK" accepted, "NAK" refused (the pump wants "0,CON !" first); status replies
//   hold "ON HOLD" or "INFUSING", and "LOW BAT" or "ALARM" when they apply; numbers stand from
//   the eighth character up to the unit ("0,VI = 12.3ml").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace alaris {

enum class Command : int {
  kStart = 0,
  kStop = 1,
  kSetRate = 2,
  kReadRate = 3,
  kReadVolume = 4,
  kClearVolume = 5,
  kReadStatus = 6,
  kReadAlarm = 7,
  kMonitorOnly = 8,
  kTakeControl = 9,
  kReadDc = 10,
  kReadDo = 11,
  kDisconnect = 12,
  kTitrate = 13,
};

inline constexpr std::size_t kCommandCount = 14;

struct CommandEntry {
  std::string_view text;
  bool takesValue;  // the value follows as "%04.1f"
  bool isQuery;     // answered with data, never refused for want of control
};

inline constexpr std::array<CommandEntry, kCommandCount> kCommands = {{
    {"0,SR !", false, false},
    {"0,SS !", false, false},
    {"0,RS = ", true, false},
    {"0,RT ?", false, true},
    {"0,VI ?", false, true},
    {"0,VC !", false, false},
    {"0,ST ?", false, true},
    {"0,AL ?", false, true},
    {"0,MON !", false, false},
    {"0,CON !", false, false},
    {"0,DC ?", false, true},
    {"0,DO ?", false, true},
    {"0,DISC !", false, false},
    {"0,TR = ", true, false},
}};

const CommandEntry& Entry(Command command);

// The text of `command`; value commands append `value` as "%04.1f" (negative values and values
// that are no number as 0, values above 9999.9 as 9999.9).
std::string CommandText(Command command, double value = 0.0);

inline constexpr std::uint8_t kFlag = 0x7E;
inline constexpr std::uint8_t kDc3 = 0x13;
inline constexpr std::size_t kFrameOverhead = 8;
inline constexpr std::size_t kMaxTextLength = 100;

std::uint16_t Crc(std::string_view bytes);

// The binary frame of `text` to `address`.
std::string BuildFrame(std::uint8_t address, std::string_view text);
// Every byte as two upper-case hexadecimal digits.
std::string ToHexText(std::string_view bytes);
// What goes on the wire: the frame, or its hexadecimal text.
std::string BuildWireFrame(std::uint8_t address, std::string_view text, bool asciiComms);

struct ScanResult {
  enum class Kind { kNeedMore, kInvalid, kComplete };
  Kind kind = Kind::kNeedMore;
  std::size_t length = 0;      // kComplete: bytes (or characters) the frame took
  std::uint8_t address = 0;    // kComplete
  std::string text;            // kComplete: the decoded text
  bool checksumWrong = false;  // kInvalid: a whole frame whose CRC did not match
};

// One frame at the start of `bytes`. kInvalid: drop the first byte and scan again.
ScanResult ScanFrame(std::string_view bytes);
// The same for the hexadecimal text form; lengths count characters.
ScanResult ScanHexFrame(std::string_view characters);

// Run states as the driver keeps them.
inline constexpr std::int16_t kRunOnHold = 0;
inline constexpr std::int16_t kRunInfusing = 1;
inline constexpr std::int16_t kRunOther = 2;

struct StatusWords {
  std::int16_t runState = kRunOther;
  bool lowBattery = false;
  bool alarm = false;
};
StatusWords InterpretStatus(std::string_view reply);

bool IsAccepted(std::string_view reply);  // holds "ACK"
bool IsRefused(std::string_view reply);   // holds "NAK"

// The number from the eighth character up to the "m" of its unit (or the end): blanks around
// it, digits with at most one "."; nothing for any other text.
std::optional<double> ParseNumber(std::string_view reply);

}  // namespace alaris
