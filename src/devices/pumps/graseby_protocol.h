// The computer interface of the Graseby 3400 syringe pump: command frames, the framing of its
// replies, their checksum and what a reply says. Pure functions: no port, no clock.
//
// Implementor's notes
// - Line: 9600 baud, 8 data bits, one stop bit, parity and RTS/CTS as configured; raw bytes.
// - Command frame: "<" NAME [VALUE] ">" CK CK CR. NAME is four upper-case letters. Rates travel
//   in tenths of ml/h without a decimal point: n = trunc(rate * 10 + 0.5), so 0.1 ml/h is "1"
//   and 800.1 ml/h is "8001"; only CHGR and CHKR carry one.
// - Checksum: the sum of every byte from "<" to ">" inclusive, modulo 256, as two hexadecimal
//   digits (upper case when we send; either case accepted when we receive).
//     "<STRT>"  3C 53 54 52 54 3E            sum 0x1C7 -> "<STRT>C7\r"
//     "<CHKR0>" 3C 43 48 4B 52 30 3E         sum 0x1D2 -> "<CHKR0>D2\r"
//     "<TOTL>"  3C 54 4F 54 4C 3E            sum 0x1BD -> "<TOTL>BD\r"
// - Reply frame: "<" ACK(2) ECHO(4) STATE(4) [DATA] ">" CK CK ... CR. ACK is "OK" or "CE" (the
//   pump did not act on it), ECHO the command's name, STATE "STBY", "INFS" or "ALRM"; a TOTL
//   reply carries the total since the last zeroing in tenths of ml as DATA. Bytes between the
//   checksum and the carriage return are ignored. Example:
//     "<OKCHKRINFS>" 3C 4F 4B 43 48 4B 52 49 4E 46 53 3E  sum 0x36C -> "<OKCHKRINFS>6C\r"
// - Timing: one command outstanding at a time; the pump answers within 3 s.
//
// Threads: every function is pure and may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace graseby {

// Command indices as the pump's command table holds them.
enum class Command : int {
  kStart = 0,       // STRT: start infusing
  kStop = 1,        // STOP: stop infusing
  kChangeRate = 2,  // CHGR rate: change the rate
  kGetRate = 3,     // GETR: defined, never sent
  kTotal = 4,       // TOTL: read the volume total
  kZeroTotal = 5,   // ZTOT: zero the volume total
  kCheck = 6,       // CHCK: check the pump
  kCheckRate = 7,   // CHKR rate: check that the pump infuses this rate
};

inline constexpr std::array<std::string_view, 8> kCommandNames = {"STRT", "STOP", "CHGR", "GETR",
                                                                  "TOTL", "ZTOT", "CHCK", "CHKR"};

std::string_view CommandName(Command command);
bool CarriesRate(Command command);

// Run state words of a reply, by index.
enum class RunState : std::int16_t { kStandby = 0, kInfusing = 1, kAlarm = 2 };
inline constexpr std::array<std::string_view, 3> kStateWords = {"STBY", "INFS", "ALRM"};

inline constexpr char kFrameStart = '<';
inline constexpr char kFrameEnd = '>';
inline constexpr char kCarriageReturn = '\r';

// The reply buffer holds a reply from "<" to ">" inclusive.
inline constexpr std::size_t kReplyBufferSize = 300;
// Bytes the pump may send between the checksum and the carriage return.
inline constexpr std::size_t kLongestReplyTrailer = 16;
// The longest reply frame the framer accepts, carriage return included.
inline constexpr std::size_t kLongestReplyFrame = kReplyBufferSize + 2 + kLongestReplyTrailer + 1;
// The acknowledgement, the echo and the state word.
inline constexpr std::size_t kReplyHeaderLength = 10;
// The highest rate a frame can carry, ml/h; larger values are sent as this.
inline constexpr double kHighestFrameRate = 99999.9;

// A command frame, checksum and carriage return included. A rate that is not a number or is
// below 0 is sent as 0.
std::string BuildFrame(Command command, double rate_ml_h = 0.0);
// The rate field of a frame: the rate in tenths of ml/h, rounded half up.
std::int64_t RateInTenths(double rate_ml_h);
// The sum of `bytes` modulo 256.
std::uint8_t Checksum(std::string_view bytes);

// What the framer sees at the front of the received bytes.
enum class FrameStatus {
  kInvalid,   // the first byte starts no reply: skip it
  kFrame,     // a complete reply of `length` bytes (from "<" to the carriage return)
  kNeedMore,  // the bytes so far may start a reply
};
struct FrameScan {
  FrameStatus status = FrameStatus::kNeedMore;
  std::size_t length = 0;
};
// A reply that has started with "<" but grows beyond the reply buffer, or whose trailer is
// longer than kLongestReplyTrailer, is invalid at its "<".
FrameScan ScanReply(std::span<const std::uint8_t> bytes);

// Whether the two digits after ">" of a complete reply frame match the sum from "<" to ">".
// A digit that is not hexadecimal never matches.
bool ReplyChecksumMatches(std::span<const std::uint8_t> frame);
// The text of a complete reply frame after "<" and before ">".
std::string_view ReplyBody(std::span<const std::uint8_t> frame);

enum class ReplyKind {
  kValid,          // acknowledgement, echo and state word as expected
  kProtocolError,  // too short, acknowledgement not OK or CE, or the echo of another command
  kUnknownState,   // the right form, but a state word the pump does not use
};
struct ReplyCheck {
  ReplyKind kind = ReplyKind::kProtocolError;
  bool refused = false;  // acknowledgement "CE"
  RunState state = RunState::kStandby;
};
// Checks the body of a reply (ReplyBody) to `command`.
ReplyCheck CheckReply(std::string_view body, Command command);

// The total of a TOTL reply body (ml): the characters after the header, each a digit (or a
// letter, counting from 10 at "A" in either case), read as a decimal number of tenths. False
// when there are none, more than kLongestTotalDigits, or another character among them.
inline constexpr std::size_t kLongestTotalDigits = 7;
bool ParseTotal(std::string_view body, double& total_ml);

}  // namespace graseby
