#include "devices/monitors/anemon_protocol.h"

#include <algorithm>

namespace anemon {
namespace {

bool IsDigit(std::uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

bool IsPrintable(char c) {
  return c >= 0x20 && c <= 0x7E;
}

bool HasWellFormedShape(std::span<const std::uint8_t> line) {
  return line.size() > kLongestShortLine &&
         std::find(line.begin(), line.end(), std::uint8_t{0}) == line.end() &&
         std::find(line.begin(), line.end(), kCarriageReturn) != line.end() &&
         static_cast<std::size_t>(std::count(line.begin(), line.end(), kFieldSeparator)) ==
             kSeparatorCount;
}

// The field that starts at `start`: up to the next TAB or the end of the line.
std::span<const std::uint8_t> FieldAt(std::span<const std::uint8_t> line, std::size_t start) {
  const auto rest = line.subspan(std::min(start, line.size()));
  const auto end = std::find(rest.begin(), rest.end(), kFieldSeparator);
  return rest.first(static_cast<std::size_t>(end - rest.begin()));
}

LineVerdict CheckRange(int value, int lowest, int highest) {
  if (value > highest) {
    return LineVerdict::kTooHigh;
  }
  if (value < lowest) {
    return LineVerdict::kTooLow;
  }
  return LineVerdict::kAccepted;
}

Event EventOf(std::span<const std::uint8_t> text) {
  Event event;
  event.length = std::min(text.size(), kEventLength);
  std::copy_n(text.begin(), event.length, event.text.begin());
  return event;
}

}  // namespace

std::size_t FindLine(std::span<const std::uint8_t> bytes) {
  const auto lineFeed = std::find(bytes.begin(), bytes.end(), kLineFeed);
  if (lineFeed == bytes.end()) {
    return 0;
  }
  return static_cast<std::size_t>(lineFeed - bytes.begin()) + 1;
}

LineResult ParseLine(std::span<const std::uint8_t> line) {
  LineResult result;
  if (!HasWellFormedShape(line)) {
    return result;
  }
  std::array<std::span<const std::uint8_t>, kSeparatorCount + 1> fields;
  std::size_t start = 0;
  for (auto& field : fields) {
    field = FieldAt(line, start);
    start += field.size() + 1;
  }
  Reading& reading = result.reading;
  reading.currentIndex = LeadingNumber(fields[0]);
  reading.trend = LeadingNumber(fields[1]);
  reading.heartRate_per_min = LeadingNumber(fields[2]);
  reading.event = EventOf(fields[4]);
  for (const LineVerdict verdict :
       {CheckRange(reading.currentIndex, 0, kHighestIndex),
        CheckRange(reading.trend, 0, kHighestTrend),
        CheckRange(reading.heartRate_per_min, kLowestHeartRate, kHighestHeartRate)}) {
    if (verdict != LineVerdict::kAccepted) {
      result.verdict = verdict;
      return result;
    }
  }
  result.verdict = LineVerdict::kAccepted;
  return result;
}

int LeadingNumber(std::span<const std::uint8_t> field) {
  int value = 0;
  for (std::size_t i = 0; i < field.size() && i < kDigitsRead && IsDigit(field[i]); ++i) {
    value = value * 10 + (field[i] - '0');
  }
  return value;
}

std::string DataFileEvent(const Event& event) {
  std::string_view text = event.View();
  if (!text.empty() && text.back() == static_cast<char>(kCarriageReturn)) {
    text.remove_suffix(1);
  }
  std::string written(text);
  for (char& c : written) {
    if (c == ',' || !IsPrintable(c)) {
      c = '?';
    }
  }
  return written;
}

}  // namespace anemon
