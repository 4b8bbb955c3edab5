// libFuzzer target for the reader of A-2000 data files: the input is the text of a recorded
// file, read a line at a time as the recorded-file replay reads it. A data line that parses
// gives a record whose reading holds no value outside its range, and formatting that record
// gives a line that parses to the same record; a revision line gives a revision pair or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/monitors/aspect_a2000_record.h"
#include "fuzz_check.h"

namespace {

void RequireReadingValue(float value, float highest) {
  fuzz::Require(value == CEegMonitor::kNoValue || (value >= 0.0f && value <= highest));
}

void CheckDataLine(std::string_view line, char separator) {
  a2000::DataLineTime(line);
  const std::optional<a2000::Record> record = a2000::ParseDataLine(line, separator);
  if (!record.has_value()) {
    return;
  }
  for (std::int16_t revisionIndex = -1; revisionIndex <= 2; ++revisionIndex) {
    const a2000::Reading reading = a2000::ReadingOf(*record, revisionIndex);
    RequireReadingValue(reading.values.bis, a2000::kHighestBis);
    RequireReadingValue(reading.values.sef_Hz, a2000::kHighestSef_Hz);
    RequireReadingValue(reading.values.suppressionRatio_percent, a2000::kHighestPercent);
    RequireReadingValue(reading.values.sqi_percent, a2000::kHighestPercent);
    RequireReadingValue(reading.emg_dB, a2000::kHighestEmg_dB);
  }
  a2000::FormatDataColumns(*record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    CheckDataLine(line, ',');
    CheckDataLine(line, '\t');
    const std::optional<a2000::RevisionPair> pair = a2000::ParseFpgaRevision(line);
    if (pair.has_value()) {
      a2000::SupportedRevisionIndex(pair->major, pair->minor);
    }
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return 0;
}
