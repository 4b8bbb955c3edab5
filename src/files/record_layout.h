// The columns of a session data line, once: what the column-name line calls each, the unit the
// units line gives it, how it is written, which value it holds and which layouts carry it.
//
// The writer formats a line from this table, the header lines are built from it, a replay
// reads both layouts with it, `export` names its columns from it and the tests take their
// column indices from it; a recording stays replayable only while the table holds.
//
// Two layouts are read: the one this system writes (version 2.0 and up, 47 columns) and the one
// of files below version 2.0, which carries 20 values after the time (no SQI, EMG, analgesia
// index and trend, EMG target and the two unused columns) and then the state word. The older
// layout is the table read without the columns that are not marked for it.
//
// Threads: constant tables; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/session_line_values.h"

namespace record_layout {

// What a column holds.
enum class ColumnRole {
  kKind,              // "Pump", "CL" or "Msg"; the version text stands there in the name line
  kTime,              // the session second
  kValue,             // a model, pump or monitor value
  kPlasmaTarget,      // the target under plasma steering or bolus/infusion, else empty
  kEffectTarget,      // the target under effect-site steering, else empty
  kClosedLoopTarget,  // a closed-loop set value
  kUnused,            // written as -1.00
  kSystemMode,        // the state word
  kController,        // the controller's columns of a "CL" line; the message text in the last
};

// The layouts a column belongs to, as bits.
inline constexpr unsigned kVersion1 = 1u;  // files below version 2.0
inline constexpr unsigned kVersion2 = 2u;  // version 2.0 and up, the layout written here
inline constexpr unsigned kBothVersions = kVersion1 | kVersion2;

// The number formats of the line.
inline constexpr std::string_view kFixedFormat = "%5.2f";
inline constexpr int kFixedWidth = 5;
inline constexpr int kFixedPrecision = 2;
inline constexpr std::string_view kTimeFormat = "%d";
inline constexpr std::string_view kHexFormat = "%X";
inline constexpr std::string_view kTextFormat = "%s";
static_assert(kFixedFormat.size() == 5 && kFixedFormat[1] - '0' == kFixedWidth &&
                  kFixedFormat[3] - '0' == kFixedPrecision,
              "the writer pads and rounds the values as their printf format says");

struct Column {
  std::string_view name;    // as in the column-name line
  std::string_view unit;    // as in the units line
  std::string_view format;  // printf format of the field as written
  ColumnRole role;
  float SessionLineValues::*field;  // kValue and kClosedLoopTarget; nullptr otherwise
  unsigned versions;
  // The identifier `peloran-cli export` gives the column; empty: not in the exported table.
  std::string_view exportName;
  // A monitor's value, where -1 means that the monitor had none.
  bool monitorValue;
};

namespace detail {

using V = SessionLineValues;

constexpr Column Kind() {
  return {"", "", kTextFormat, ColumnRole::kKind, nullptr, kBothVersions, "", false};
}
constexpr Column Time() {
  return {"RelativeTime", "seconds",     kTimeFormat, ColumnRole::kTime,
          nullptr,        kBothVersions, "time_s",    false};
}
constexpr Column Value(std::string_view name, std::string_view unit, float V::*field,
                       std::string_view exportName, unsigned versions = kBothVersions) {
  return {name, unit, kFixedFormat, ColumnRole::kValue, field, versions, exportName, false};
}
constexpr Column Monitor(std::string_view name, std::string_view unit, float V::*field,
                         std::string_view exportName, unsigned versions = kBothVersions) {
  return {name, unit, kFixedFormat, ColumnRole::kValue, field, versions, exportName, true};
}
constexpr Column Target(std::string_view name, ColumnRole role, std::string_view exportName) {
  return {name, "ug/ml", kFixedFormat, role, nullptr, kBothVersions, exportName, false};
}
constexpr Column SetValue(std::string_view name, std::string_view unit, float V::*field,
                          std::string_view exportName, unsigned versions = kBothVersions) {
  return {name,  unit,     kFixedFormat, ColumnRole::kClosedLoopTarget,
          field, versions, exportName,   false};
}
constexpr Column Unused() {
  return {"unused", "unused", kFixedFormat, ColumnRole::kUnused, nullptr, kVersion2, "", false};
}
constexpr Column SystemMode() {
  return {"SystemMode", "Hex",         kHexFormat,        ColumnRole::kSystemMode,
          nullptr,      kBothVersions, "system_mode_hex", false};
}
constexpr Column Controller(std::string_view name, std::string_view unit) {
  return {name, unit, kTextFormat, ColumnRole::kController, nullptr, kVersion2, "", false};
}

}  // namespace detail

inline constexpr std::size_t kColumnCount = 47;

inline constexpr std::array<Column, kColumnCount> kColumns = {{
    detail::Kind(),
    detail::Time(),
    detail::Value("PlasmaConcentration", "ug/ml", &detail::V::plasmaConcentration, "cp"),
    detail::Value("EffectConcentration", "ug/ml", &detail::V::effectConcentration, "ce"),
    detail::Value("InfRate", "ml/h", &detail::V::infRate, "rate_ml_h"),
    detail::Value("BolusToGo", "mls", &detail::V::bolusToGo, "bolus_to_go_ml"),
    detail::Value("VolumeInfused", "mls", &detail::V::volumeInfused, "volume_ml"),
    detail::Monitor("SEF", "Hz", &detail::V::sef, "sef_hz"),
    detail::Monitor("MEF", "Hz", &detail::V::mef, "mef_hz"),
    detail::Monitor("BIS", "Units", &detail::V::bis, "bis"),
    detail::Monitor("SQI", "%", &detail::V::sqi, "sqi_pct", kVersion2),
    detail::Monitor("EMG", "%", &detail::V::emg, "emg_pct", kVersion2),
    detail::Monitor("Anemon I index", "", &detail::V::anemonIndex, "analgesia_index", kVersion2),
    detail::Monitor("Anemon I trend", "", &detail::V::anemonTrend, "analgesia_trend", kVersion2),
    detail::Monitor("HeartRate", "1/min", &detail::V::heartRate, "heart_rate_per_min"),
    detail::Monitor("NIBPSys", "mmHg", &detail::V::nibpSys, "nibp_sys_mmhg"),
    detail::Monitor("NIBPMean", "mmHg", &detail::V::nibpMean, "nibp_mean_mmhg"),
    detail::Monitor("NIBPDia", "mmHg", &detail::V::nibpDia, "nibp_dia_mmhg"),
    detail::Monitor("Saturation", "%", &detail::V::saturation, "saturation_pct"),
    detail::Monitor("EtCO2", "%", &detail::V::etCO2, "etco2_pct"),
    detail::Target("CPlasmaTarget", ColumnRole::kPlasmaTarget, "cp_target"),
    detail::Target("CEffectTarget", ColumnRole::kEffectTarget, "ce_target"),
    detail::SetValue("BPTarget", "mmHg", &detail::V::bpTarget, "bp_target_mmhg"),
    detail::SetValue("BISTarget", "%", &detail::V::bisTarget, "bis_target"),
    detail::SetValue("SEFTarget", "Hz", &detail::V::sefTarget, "sef_target_hz"),
    detail::SetValue("MEFTarget", "Hz", &detail::V::mefTarget, "mef_target_hz"),
    detail::SetValue("EMGTarget", "%", &detail::V::emgTarget, "emg_target_pct", kVersion2),
    detail::Unused(),
    detail::Unused(),
    detail::SystemMode(),
    detail::Controller("Des", "ug/ml"),
    detail::Controller("Diffactor", "Rel"),
    detail::Controller("ControllerType", "Type"),
    detail::Controller("BPDes", "ug/ml"),
    detail::Controller("BPWeight", "Rel"),
    detail::Controller("BISDes", "ug/ml"),
    detail::Controller("BISWeight", "Rel"),
    detail::Controller("SEFDes", "ug/ml"),
    detail::Controller("SEFWeight", "Rel"),
    detail::Controller("MEFDes", "ug/ml"),
    detail::Controller("MEFWeight", "Rel"),
    detail::Controller("EMGDes", "%"),
    detail::Controller("EMGWeight", "Rel"),
    detail::Controller("unused", "unused"),
    detail::Controller("unused", "Rel"),
    detail::Controller("unused", "unused"),
    detail::Controller("unused", "Rel"),
}};

// The index of the first column that `matches`; kColumnCount when none does.
constexpr std::size_t FirstColumnWhere(auto matches) {
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (matches(kColumns[i])) {
      return i;
    }
  }
  return kColumnCount;
}

// The index of the first column named `name`. Names are unique but for "unused".
constexpr std::size_t IndexOf(std::string_view name) {
  return FirstColumnWhere([name](const Column& column) { return column.name == name; });
}

// The index of the first column that plays `role`.
constexpr std::size_t FirstOfRole(ColumnRole role) {
  return FirstColumnWhere([role](const Column& column) { return column.role == role; });
}

inline constexpr std::size_t kKindColumn = FirstOfRole(ColumnRole::kKind);
inline constexpr std::size_t kTimeColumn = FirstOfRole(ColumnRole::kTime);
inline constexpr std::size_t kPlasmaTargetColumn = FirstOfRole(ColumnRole::kPlasmaTarget);
inline constexpr std::size_t kEffectTargetColumn = FirstOfRole(ColumnRole::kEffectTarget);
inline constexpr std::size_t kSystemModeColumn = FirstOfRole(ColumnRole::kSystemMode);
inline constexpr std::size_t kFirstControllerColumn = FirstOfRole(ColumnRole::kController);
// A "Msg" line's text stands in the last column.
inline constexpr std::size_t kMessageColumn = kColumnCount - 1;

// The indices of the columns for which `Matches(index)` holds, in the order they stand.
template <auto Matches>
constexpr auto ColumnsWhere() {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
      n += Matches(i) ? 1 : 0;
    }
    return n;
  }();
  std::array<std::size_t, count> columns{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (Matches(i)) {
      columns[n++] = i;
    }
  }
  return columns;
}

// The columns of a layout after the time, in the order they stand: the values, then the state
// word (the column after which the older layout ends).
template <unsigned Version>
constexpr auto ValueColumnsOf() {
  return ColumnsWhere<[](std::size_t i) {
    return (i > kTimeColumn) && (i <= kSystemModeColumn) && (kColumns[i].versions & Version) != 0;
  }>();
}

// The model, pump and monitor values a layout carries.
template <unsigned Version>
constexpr auto MeasuredColumnsOf() {
  return ColumnsWhere<[](std::size_t i) {
    return kColumns[i].role == ColumnRole::kValue && (kColumns[i].versions & Version) != 0;
  }>();
}

namespace detail {

// One header line: `first` in column 0, then each column's `part`, comma-separated.
template <std::string_view Column::*Part>
constexpr std::size_t HeaderLength() {
  std::size_t length = 0;
  for (std::size_t i = 1; i < kColumns.size(); ++i) {
    length += 1 + (kColumns[i].*Part).size();
  }
  return length;
}

template <std::string_view Column::*Part>
constexpr auto HeaderChars() {
  std::array<char, HeaderLength<Part>()> chars{};
  std::size_t at = 0;
  for (std::size_t i = 1; i < kColumns.size(); ++i) {
    chars[at++] = ',';
    for (const char c : kColumns[i].*Part) {
      chars[at++] = c;
    }
  }
  return chars;
}

inline constexpr auto kColumnNameChars = HeaderChars<&Column::name>();
inline constexpr auto kUnitChars = HeaderChars<&Column::unit>();

}  // namespace detail

// The column-name line after the version text (which stands in column 0).
inline constexpr std::string_view kColumnNames(detail::kColumnNameChars.data(),
                                               detail::kColumnNameChars.size());
// The units line; column 0 is empty.
inline constexpr std::string_view kUnitsLine(detail::kUnitChars.data(), detail::kUnitChars.size());

}  // namespace record_layout
