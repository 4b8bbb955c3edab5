// TrackRecord: one line of a recorded session data file, read back for a replay.
//
// A recording holds "Pump" lines (the periodic and infusion lines), "CL" lines (one per
// closed-loop calculation, with the controller's columns 30-46) and "Msg" lines (user and
// pump events, the text in column 46). The values after the time come in one of the two layouts
// of the record table (files/record_layout.h), chosen by the version number of the file's
// column-name line: below 2.0 20 values and then SystemMode, from 2.0 on 27 values (SQI, EMG,
// the analgesia index and trend, the EMG target and two unused columns besides) and then
// SystemMode in column 29.
//
// Reading is exact about what a field may hold, because a replay feeds the values into the
// view, the sample history and the estimators:
// - The time (column 1) is read as a decimal integer after optional blanks and a sign, as
//   ",%d" does: "125" and " 125" read 125, and what follows the digits up to the next comma is
//   ignored ("12.5" reads 12). No digits, or a number outside 32 bits: the line has no time.
// - A value field that is empty (two commas in a row) is 0. Otherwise it is read as a decimal
//   floating-point number after optional blanks and a sign, as ",%f" does; what follows the
//   number up to the next comma is ignored ("2.31abc" reads 2.31). A field in which no number
//   can be read (text, blanks only), "nan", "inf", or a number outside the float range makes
//   the whole line unusable: an unchecked read would leave a value of the previous line or of
//   nothing in the replay.
// - SystemMode is read as hexadecimal after optional blanks, '+' and "0x", as ",%X" does; a
//   negative or wider than 32-bit word is refused rather than wrapped.
// - The kind is taken from column 0 alone ("Pump", "CL" or "Msg" standing in it). Message
//   texts such as "Pump paused" or "CLCalc: ..." are therefore messages and stay messages.
//
// Everything here is pure: no file, no clock, no document.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/session_line_values.h"

enum class TrackRecordKind { kPump, kClosedLoop, kMessage };

// Which columns a data record carries; see the layouts above.
enum class TrackLayout { kVersion1, kVersion2 };

struct TrackRecord {
  // The view code a replay posts for an applied record.
  static constexpr std::uint16_t kDataViewCode = 0xEA;
  static constexpr std::uint16_t kMessageViewCode = 0;
  // A closed-loop status text is cut to this many characters.
  static constexpr std::size_t kStatusTextLimit = 199;

  TrackRecordKind kind = TrackRecordKind::kPump;
  std::int32_t time_s = 0;  // session time of the recording
  // Data records ("Pump", "CL"): the layout read, the values and the recorded state word.
  TrackLayout layout = TrackLayout::kVersion2;
  // The values and closed-loop set values, in the concentration unit of the recorded drug;
  // columns the layout does not carry stay 0, and so do the target and the state word here.
  SessionLineValues values;
  float plasmaTarget = 0;         // CPlasmaTarget
  float effectTarget = 0;         // CEffectTarget
  std::array<float, 2> unused{};  // the two unused columns, version 2 only
  std::uint32_t systemMode = 0;
  // "CL": "CLCalc: " and the controller's columns; "Msg": the line after its time column.
  // Without the line break. Empty for "Pump".
  std::string statusText;

  bool IsData() const { return kind != TrackRecordKind::kMessage; }
  // SQI, EMG, the analgesia columns and the EMG target were recorded (version 2 files);
  // a replay of an older file leaves its own values of these in place.
  bool HasVersion2Columns() const { return IsData() && layout == TrackLayout::kVersion2; }
  // The target of the recording: the plasma target where one was set, else the effect-site
  // target; 0 when both are 0 or empty.
  float TargetConcentration() const { return plasmaTarget != 0 ? plasmaTarget : effectTarget; }
  std::uint16_t ViewCode() const { return IsData() ? kDataViewCode : kMessageViewCode; }
};

namespace track_record {

inline constexpr int kOk = 0;
inline constexpr int kNoTime = -1;         // no comma, or no whole number after the first one
inline constexpr int kUnknownKind = -2;    // column 0 holds none of "Pump", "CL", "Msg"
inline constexpr int kMissingField = -3;   // the line ends before a column the record needs
inline constexpr int kNotANumber = -4;     // a value field holds no usable number
inline constexpr int kBadSystemMode = -5;  // column of SystemMode holds no 32-bit hex word
inline constexpr int kLineTooLong = -6;    // longer than a track line (TrackFileReader)

// The version of a track file from its column-name line: the number after "Version " when
// the line is longer than that word and its blank and holds it; 0 otherwise, when no number
// follows, or when the number is not finite.
float TrackVersionOf(std::string_view columnLine);

// Files of version 2.0 and above carry 27 values; older ones 20.
TrackLayout LayoutForVersion(float trackVersion);

// Parses one line of a session data file (its line break may still be attached). On kOk
// `record` holds the line; after an error it holds no usable record.
int ParseTrackRecord(std::string_view line, float trackVersion, TrackRecord& record);

// The session time a replay moves to in fast mode: the time of the pending record, or the
// relative time when none is pending.
std::int32_t NextRecordTime(const TrackRecord* pending, std::int32_t relativeTime_s);

}  // namespace track_record
