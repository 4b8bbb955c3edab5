#include "session/replay/track_header.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "files/record_layout.h"
#include "platform/version.h"
#include "session/replay/track_record.h"

namespace track_header {

namespace {

constexpr std::string_view kVersionWord = "Version ";
// The time column's name as it follows the version text, and its unit at the start of the
// units line: the first column of the record table (its test pins both header lines whole).
// Spelt out rather than searched for at compile time, which the sanitizer builds of GCC cannot
// evaluate.
constexpr std::string_view kTimeColumn = ",RelativeTime";
constexpr std::string_view kTimeUnit = ",seconds,";
constexpr unsigned char kBit7 = 0x80;

struct KnownHeader {
  float version;
  std::string column;
  std::string_view units;
};

// The header lines of every version whose lines are known as written.
const std::array<KnownHeader, 1>& KnownHeaders() {
  static const std::array<KnownHeader, 1> known = {{
      {track_record::TrackVersionOf(kVersionText),
       std::string(kVersionText) + std::string(record_layout::kColumnNames),
       record_layout::kUnitsLine},
  }};
  return known;
}

const KnownHeader* KnownHeaderOfVersion(float version) {
  for (const KnownHeader& known : KnownHeaders()) {
    if (known.version == version) {
      return &known;
    }
  }
  return nullptr;
}

struct ColumnReading {
  bool readable = false;
  float version = 0;
  bool damaged = false;
  std::string line;
};

// The end of the version number after the word, or npos when no finite number stands there.
std::size_t EndOfVersionNumber(std::string_view line, std::size_t word) {
  std::size_t at = word + kVersionWord.size();
  while (at < line.size() && line[at] == ' ') {
    ++at;
  }
  float version = 0;
  const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), version);
  if (error != std::errc() || !std::isfinite(version)) {
    return std::string_view::npos;
  }
  return static_cast<std::size_t>(end - line.data());
}

// A damaged line whose version word and number are intact, with the byte after the number
// (a damaged digit there would have cut the number short).
ColumnReading VersionOfDamagedLine(std::string_view line) {
  ColumnReading reading;
  reading.damaged = true;
  reading.line = line;
  const std::size_t word = line.find(kVersionWord);
  if (word == std::string_view::npos) {
    return reading;
  }
  const std::size_t end = EndOfVersionNumber(line, word);
  if (end == std::string_view::npos || HasDamagedByte(line.substr(0, end + 1))) {
    return reading;
  }
  reading.readable = true;
  reading.version = track_record::TrackVersionOf(line.substr(word));
  return reading;
}

ColumnReading ReadColumnLine(std::string_view line) {
  for (const KnownHeader& known : KnownHeaders()) {
    if (IsKnownLineWithFlippedBits(line, known.column)) {
      return {true, known.version, line != known.column, known.column};
    }
  }
  if (HasDamagedByte(line)) {
    return VersionOfDamagedLine(line);
  }
  const float version = track_record::TrackVersionOf(line);
  // A version whose line is known must stand as written; another is taken as it stands.
  return {true, version, KnownHeaderOfVersion(version) != nullptr, std::string(line)};
}

void ReadUnitsLine(std::optional<std::string_view> units, HeaderReading& header) {
  const KnownHeader* known = KnownHeaderOfVersion(header.version);
  if (!units) {
    header.unitsLineDamaged = true;
    header.unitsLine = known != nullptr ? std::string(known->units) : std::string();
    return;
  }
  if (known != nullptr && IsKnownLineWithFlippedBits(*units, known->units)) {
    header.unitsLineDamaged = *units != known->units;
    header.unitsLine = known->units;
    return;
  }
  header.unitsLineDamaged = known != nullptr || HasDamagedByte(*units);
  header.unitsLine = *units;
}

}  // namespace

bool HasDamagedByte(std::string_view line) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kBit7 || byte < 0x20 || byte == 0x7F) {
      return true;
    }
  }
  return false;
}

bool IsKnownLineWithFlippedBits(std::string_view line, std::string_view known) {
  if (line.size() != known.size()) {
    return false;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto difference = static_cast<unsigned char>(line[i] ^ known[i]);
    if (difference != 0 && difference != kBit7) {
      return false;
    }
  }
  return true;
}

LineKind KindOfLine(std::string_view line) {
  const KnownHeader& known = KnownHeaders().front();
  if (line.find(kTimeColumn) != std::string_view::npos ||
      IsKnownLineWithFlippedBits(line, known.column)) {
    return LineKind::kColumnLine;
  }
  if (line.starts_with(kTimeUnit) || IsKnownLineWithFlippedBits(line, known.units)) {
    return LineKind::kUnitsLine;
  }
  TrackRecord record;
  const int parsed = track_record::ParseTrackRecord(line, known.version, record);
  if (parsed != track_record::kNoTime && parsed != track_record::kUnknownKind) {
    return LineKind::kDataLine;
  }
  if (HasDamagedByte(line) && line.find(',') != std::string_view::npos) {
    return LineKind::kColumnLine;
  }
  return LineKind::kOther;
}

HeaderReading ReadHeader(std::optional<std::string_view> columnLine,
                         std::optional<std::string_view> unitsLine) {
  HeaderReading header;
  ColumnReading column;
  if (columnLine) {
    column = ReadColumnLine(*columnLine);
  } else {
    column.damaged = true;
  }
  if (!column.readable) {
    // Without a version, a known units line still names the layout of its version.
    for (const KnownHeader& known : KnownHeaders()) {
      if (unitsLine && IsKnownLineWithFlippedBits(*unitsLine, known.units)) {
        column = {true, known.version, true, known.column};
        break;
      }
    }
  }
  if (!column.readable) {
    return header;
  }
  header.readable = true;
  header.version = column.version;
  header.columnLineDamaged = column.damaged;
  header.columnLine = std::move(column.line);
  ReadUnitsLine(unitsLine, header);
  return header;
}

std::string DamageText(const HeaderReading& header) {
  if (!header.columnLineDamaged && !header.unitsLineDamaged) {
    return {};
  }
  const char* which = !header.unitsLineDamaged ? "column-name line of the recording is"
                      : !header.columnLineDamaged
                          ? "units line of the recording is"
                          : "column-name and units lines of the recording are";
  char text[200];
  std::snprintf(text, sizeof text,
                "The %s damaged: its records are read in the layout of version %.2f", which,
                static_cast<double>(header.version));
  return text;
}

}  // namespace track_header
