// libFuzzer target for the reader of recorded session lines: the input (after one byte that
// picks the file version) is the text of a recording, each line parsed as a replay parses it.
// A line that parses holds a kind read from its first column, finite values only, and a
// SystemMode word as recorded; the version read from a column-name line is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/record_layout.h"
#include "fuzz_check.h"
#include "session/replay/track_record.h"

namespace {

constexpr float kVersions[] = {0.0f, 1.5f, 2.0f, 3.28f};

// Every value a recorded line can carry must be a number a sample can take.
void RequireFiniteValues(const TrackRecord& record) {
  for (const record_layout::Column& column : record_layout::kColumns) {
    if (column.field != nullptr) {
      fuzz::Require(std::isfinite(record.values.*column.field));
    }
  }
  fuzz::Require(std::isfinite(record.plasmaTarget) && std::isfinite(record.effectTarget));
  for (const float value : record.unused) {
    fuzz::Require(std::isfinite(value));
  }
}

void CheckLine(std::string_view line, float version) {
  const float lineVersion = track_record::TrackVersionOf(line);
  fuzz::Require(std::isfinite(lineVersion));
  TrackRecord record;
  const int code = track_record::ParseTrackRecord(line, version, record);
  fuzz::Require(code <= track_record::kOk && code >= track_record::kLineTooLong);
  if (code != track_record::kOk) {
    return;
  }
  const std::string_view head = line.substr(0, line.find(','));
  switch (record.kind) {
    case TrackRecordKind::kPump:
      fuzz::Require(head.find("Pump") != std::string_view::npos && record.statusText.empty());
      break;
    case TrackRecordKind::kClosedLoop:
      fuzz::Require(head.find("CL") != std::string_view::npos);
      break;
    case TrackRecordKind::kMessage:
      fuzz::Require(head.find("Msg") != std::string_view::npos);
      break;
  }
  if (record.IsData()) {
    fuzz::Require(record.layout == track_record::LayoutForVersion(version));
    RequireFiniteValues(record);
    fuzz::Require(std::isfinite(record.TargetConcentration()));
  }
  fuzz::Require(record.statusText.find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Split input = fuzz::SplitSelector(data, size);
  const float version = kVersions[input.selector % std::size(kVersions)];
  std::string_view text = fuzz::AsText(input.rest);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    CheckLine(text.substr(0, end == std::string_view::npos ? end : end + 1), version);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return 0;
}
