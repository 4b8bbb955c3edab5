// The line protocol of the ANEMON-I analgesia-index monitor: pure framing and parsing of the
// text lines it sends. No I/O, no clock. The computer never sends anything to this monitor.
//
// Line layout (ASCII, ended by CR LF): five fields separated by TAB characters
//
//   current analgesia index TAB index trend TAB heart rate TAB (not read) TAB event text CR LF
//
// A line is the bytes up to and including the first line feed. It is accepted only when
//   - it holds more than 17 characters before its line feed,
//   - it holds a CR, exactly four TABs and no NUL byte,
//   - its first three fields, each read as at most three leading decimal digits (reading stops
//     at the first non-digit; no digit reads 0), lie within their ranges: current index 0-300,
//     trend 0-300, heart rate 1-300.
// The event is the first four characters after the fourth TAB (the CR included when the text
// is shorter).
//
// Short lines: a line feed at or before position 17 (counted from 0) ends a line that is too
// short to be a reading. That line is refused whole, so a short line never merges with the
// line after it and never holds up the lines that follow it.
//
// Timing: the monitor sends one line per reading, at the configured baud rate (9600 to 115200),
// 8 data bits, 1 stop bit, configured parity.
//
// Example (22 characters before the line feed): current index 45, trend 52, heart rate 72,
// event "EVT1":
//   30 34 35 09 30 35 32 09 30 37 32 09 30 30 30 30 09 45 56 54 31 0D 0A
//   "045\t052\t072\t0000\tEVT1\r\n"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace anemon {

inline constexpr std::uint8_t kLineFeed = '\n';
inline constexpr std::uint8_t kCarriageReturn = '\r';
inline constexpr std::uint8_t kFieldSeparator = '\t';
inline constexpr std::size_t kSeparatorCount = 4;
// A line needs more characters than this before its line feed.
inline constexpr std::size_t kLongestShortLine = 17;
inline constexpr std::size_t kDigitsRead = 3;
inline constexpr std::size_t kEventLength = 4;

inline constexpr int kHighestIndex = 300;
inline constexpr int kHighestTrend = 300;
inline constexpr int kLowestHeartRate = 1;
inline constexpr int kHighestHeartRate = 300;

enum class LineVerdict {
  kAccepted,
  kFormatError,  // too short, no CR, not four TABs, or a NUL byte
  kTooHigh,      // a value above its range
  kTooLow,       // a value below its range (only the heart rate has a lower bound above 0)
};

struct Event {
  std::array<char, kEventLength> text{};
  std::size_t length = 0;

  std::string_view View() const { return std::string_view(text.data(), length); }
};

struct Reading {
  int currentIndex = 0;
  int trend = 0;
  int heartRate_per_min = 0;
  Event event;
};

struct LineResult {
  LineVerdict verdict = LineVerdict::kFormatError;
  Reading reading;  // filled when accepted
};

// The length of the line at the front of `bytes`, its line feed included; 0 when no line feed
// has arrived yet.
std::size_t FindLine(std::span<const std::uint8_t> bytes);

// Examines one line given without its line feed.
LineResult ParseLine(std::span<const std::uint8_t> line);

// At most three leading decimal digits of a field; 0 when it starts with no digit.
int LeadingNumber(std::span<const std::uint8_t> field);

// The event as the data file writes it: a CR that ends it is dropped (the data line's own line
// end takes its place); a comma, which would split the column, and any other byte that is not
// printable ASCII become '?'.
std::string DataFileEvent(const Event& event);

}  // namespace anemon
