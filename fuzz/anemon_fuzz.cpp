// libFuzzer target for the ANEMON-I line parser: the input is a received byte stream, cut into
// lines as the driver cuts its receive buffer. A line lies within the input and ends with its
// line feed; an accepted reading holds its three values within their ranges and an event of at
// most four characters, and the event as the data file writes it is printable and holds no
// comma.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/monitors/anemon_protocol.h"
#include "fuzz_check.h"

namespace {

void CheckLine(std::span<const std::uint8_t> line) {
  const anemon::LineResult result = anemon::ParseLine(line);
  if (result.verdict != anemon::LineVerdict::kAccepted) {
    return;
  }
  const anemon::Reading& reading = result.reading;
  fuzz::Require(reading.currentIndex >= 0 && reading.currentIndex <= anemon::kHighestIndex);
  fuzz::Require(reading.trend >= 0 && reading.trend <= anemon::kHighestTrend);
  fuzz::Require(reading.heartRate_per_min >= anemon::kLowestHeartRate &&
                reading.heartRate_per_min <= anemon::kHighestHeartRate);
  fuzz::Require(reading.event.length <= anemon::kEventLength);
  for (const char c : anemon::DataFileEvent(reading.event)) {
    fuzz::Require(c >= 0x20 && c < 0x7F && c != ',');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  while (!bytes.empty()) {
    const std::size_t length = anemon::FindLine(bytes);
    if (length == 0) {
      break;
    }
    fuzz::Require(length <= bytes.size() && bytes[length - 1] == anemon::kLineFeed);
    CheckLine(bytes.first(length - 1));
    bytes = bytes.subspan(length);
  }
  // What is left without a line feed, as a driver that gives up waiting would see it.
  CheckLine(bytes);
  return 0;
}
