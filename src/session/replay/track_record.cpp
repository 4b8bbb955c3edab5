#include "session/replay/track_record.h"

#include <array>
#include <charconv>
#include <cmath>
#include <tuple>

#include "files/record_layout.h"

namespace track_record {

namespace {

constexpr std::string_view kVersionWord = "Version ";

using record_layout::ColumnRole;

constexpr auto kVersion1Columns = record_layout::ValueColumnsOf<record_layout::kVersion1>();
constexpr auto kVersion2Columns = record_layout::ValueColumnsOf<record_layout::kVersion2>();
static_assert(kVersion1Columns.size() == 21 && kVersion2Columns.size() == 28,
              "the older layout carries 20 values, the current one 27, then the state word");

// The closed-loop columns: the controller's output (Des, Diffactor, ControllerType), then the
// demand and weight of BP, BIS, SEF and MEF, then EMG and whatever follows it.
constexpr std::size_t kFirstControllerColumn = record_layout::kFirstControllerColumn;
constexpr std::size_t kBpColumn = record_layout::IndexOf("BPDes");
constexpr std::size_t kBisColumn = record_layout::IndexOf("BISDes");
constexpr std::size_t kSefColumn = record_layout::IndexOf("SEFDes");
constexpr std::size_t kMefColumn = record_layout::IndexOf("MEFDes");
constexpr std::size_t kEmgColumn = record_layout::IndexOf("EMGDes");

// The white space scanf skips before a number.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// Skips blanks and a '+' as scanf does before a number; from_chars takes a '-' itself but
// never a '+', and "+-1" is no number.
const char* StartOfNumber(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) {
    ++at;
  }
  if (at < text.size() && text[at] == '+') {
    ++at;
    if (at < text.size() && text[at] == '-') {
      return nullptr;
    }
  }
  return text.data() + at;
}

bool ReadWholeNumber(std::string_view text, std::size_t at, std::int32_t& value) {
  const char* start = StartOfNumber(text, at);
  if (start == nullptr) {
    return false;
  }
  return std::from_chars(start, text.data() + text.size(), value).ec == std::errc();
}

bool ReadFloat(std::string_view text, std::size_t at, float& value) {
  const char* start = StartOfNumber(text, at);
  if (start == nullptr) {
    return false;
  }
  float read = 0;
  if (std::from_chars(start, text.data() + text.size(), read).ec != std::errc() ||
      !std::isfinite(read)) {
    return false;
  }
  value = read;
  return true;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool ReadHexWord(std::string_view text, std::size_t at, std::uint32_t& value) {
  const char* start = StartOfNumber(text, at);
  const char* end = text.data() + text.size();
  if (start == nullptr || (start < end && *start == '-')) {
    return false;
  }
  if (end - start > 2 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X') &&
      IsHexDigit(start[2])) {
    start += 2;
  }
  return std::from_chars(start, end, value, 16).ec == std::errc();
}

// The field after the comma at `comma`: empty reads 0, anything else must start with a number.
bool ReadValueField(std::string_view text, std::size_t comma, float& value) {
  if (comma + 1 < text.size() && text[comma + 1] == ',') {
    value = 0;
    return true;
  }
  return ReadFloat(text, comma + 1, value);
}

bool KindOfColumn0(std::string_view column0, TrackRecordKind& kind) {
  if (column0.find("Pump") != std::string_view::npos) {
    kind = TrackRecordKind::kPump;
  } else if (column0.find("CL") != std::string_view::npos) {
    kind = TrackRecordKind::kClosedLoop;
  } else if (column0.find("Msg") != std::string_view::npos) {
    kind = TrackRecordKind::kMessage;
  } else {
    return false;
  }
  return true;
}

// Where a value column of a layout goes in the record: a field of its values, or else one of
// the record's own columns (the two targets, the two unused columns), by number.
struct Slot {
  float SessionLineValues::*field = nullptr;
  std::size_t own = 0;
};

enum OwnColumn : std::size_t { kOwnPlasmaTarget, kOwnEffectTarget, kOwnUnused };

// The slots of a layout's value columns, in their order; the state word after them has none.
template <std::size_t N>
constexpr std::array<Slot, N - 1> SlotsOf(const std::array<std::size_t, N>& columns) {
  std::array<Slot, N - 1> slots{};
  std::size_t unused = kOwnUnused;
  for (std::size_t k = 0; k + 1 < N; ++k) {
    const record_layout::Column& column = record_layout::kColumns[columns[k]];
    slots[k].field = column.field;
    if (column.role == ColumnRole::kPlasmaTarget) {
      slots[k].own = kOwnPlasmaTarget;
    } else if (column.role == ColumnRole::kEffectTarget) {
      slots[k].own = kOwnEffectTarget;
    } else if (column.role == ColumnRole::kUnused) {
      slots[k].own = unused++;
    }
  }
  return slots;
}

constexpr auto kVersion1Slots = SlotsOf(kVersion1Columns);
constexpr auto kVersion2Slots = SlotsOf(kVersion2Columns);

// The record keeps two unused columns.
constexpr bool OwnColumnsFit(const auto& slots) {
  for (const Slot& slot : slots) {
    if (slot.field == nullptr &&
        slot.own >= kOwnUnused + std::tuple_size_v<decltype(TrackRecord::unused)>) {
      return false;
    }
  }
  return true;
}
static_assert(OwnColumnsFit(kVersion1Slots) && OwnColumnsFit(kVersion2Slots));

template <std::size_t N>
int ReadValues(std::string_view text, std::size_t secondComma, const std::array<Slot, N>& slots,
               TrackRecord& record) {
  float* const own[] = {&record.plasmaTarget, &record.effectTarget, &record.unused[0],
                        &record.unused[1]};
  std::size_t comma = secondComma;
  for (const Slot& slot : slots) {
    if (comma == std::string_view::npos) {
      return kMissingField;
    }
    float& value = slot.field != nullptr ? record.values.*slot.field : *own[slot.own];
    if (!ReadValueField(text, comma, value)) {
      return kNotANumber;
    }
    comma = text.find(',', comma + 1);
  }
  if (comma == std::string_view::npos) {
    return kMissingField;
  }
  return ReadHexWord(text, comma + 1, record.systemMode) ? kOk : kBadSystemMode;
}

// "CLCalc: " and columns 30-32 as they stand, then ", BP: " 33-34, ", BIS: " 35-36,
// ", SEF: " 37-38, ", MEF: " 39-40 and ", EMG: " with the rest of the line.
int BuildClosedLoopText(std::string_view text, std::string& status) {
  std::array<std::size_t, kEmgColumn + 1> commas{};  // commas[k] stands before column k
  std::size_t found = 0;
  for (std::size_t at = 0; at < text.size() && found < commas.size() - 1; ++at) {
    if (text[at] == ',') {
      commas[++found] = at;
    }
  }
  if (found < kEmgColumn) {
    return kMissingField;
  }
  const auto columns = [&](std::size_t first, std::size_t last) {
    return text.substr(commas[first] + 1, commas[last + 1] - commas[first] - 1);
  };
  status = "CLCalc: ";
  status += columns(kFirstControllerColumn, kBpColumn - 1);
  status += ", BP: ";
  status += columns(kBpColumn, kBisColumn - 1);
  status += ", BIS: ";
  status += columns(kBisColumn, kSefColumn - 1);
  status += ", SEF: ";
  status += columns(kSefColumn, kMefColumn - 1);
  status += ", MEF: ";
  status += columns(kMefColumn, kEmgColumn - 1);
  status += ", EMG: ";
  status += text.substr(commas[kEmgColumn] + 1);
  if (status.size() > TrackRecord::kStatusTextLimit) {
    status.resize(TrackRecord::kStatusTextLimit);
  }
  return kOk;
}

int ReadDataRecord(std::string_view text, std::size_t secondComma, float trackVersion,
                   TrackRecord& record) {
  record.layout = LayoutForVersion(trackVersion);
  const int read = record.layout == TrackLayout::kVersion1
                       ? ReadValues(text, secondComma, kVersion1Slots, record)
                       : ReadValues(text, secondComma, kVersion2Slots, record);
  if (read != kOk || record.kind != TrackRecordKind::kClosedLoop) {
    return read;
  }
  return BuildClosedLoopText(text, record.statusText);
}

}  // namespace

float TrackVersionOf(std::string_view columnLine) {
  const std::size_t word = columnLine.find(kVersionWord);
  float version = 0;
  if (columnLine.size() <= kVersionWord.size() || word == std::string_view::npos ||
      !ReadFloat(columnLine, word + kVersionWord.size(), version)) {
    return 0;
  }
  return version;
}

TrackLayout LayoutForVersion(float trackVersion) {
  return trackVersion < 2.0f ? TrackLayout::kVersion1 : TrackLayout::kVersion2;
}

int ParseTrackRecord(std::string_view line, float trackVersion, TrackRecord& record) {
  record = TrackRecord{};
  const std::string_view text = WithoutLineEnd(line);
  const std::size_t firstComma = text.find(',');
  if (firstComma == std::string_view::npos ||
      !ReadWholeNumber(text, firstComma + 1, record.time_s)) {
    return kNoTime;
  }
  if (!KindOfColumn0(text.substr(0, firstComma), record.kind)) {
    return kUnknownKind;
  }
  const std::size_t secondComma = text.find(',', firstComma + 1);
  if (secondComma == std::string_view::npos) {
    return kMissingField;
  }
  if (record.kind == TrackRecordKind::kMessage) {
    record.statusText = text.substr(secondComma + 1);
    return kOk;
  }
  return ReadDataRecord(text, secondComma, trackVersion, record);
}

std::int32_t NextRecordTime(const TrackRecord* pending, std::int32_t relativeTime_s) {
  return pending != nullptr ? pending->time_s : relativeTime_s;
}

}  // namespace track_record
