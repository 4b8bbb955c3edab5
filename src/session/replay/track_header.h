// The two header lines of a recording, checked against the layouts this system knows, so that
// damage to them never changes how the data lines are read.
//
// The one-byte checksum of a line adds its bytes with bit 7 of the sum forced to 1: a flipped
// bit 7 in any byte of the text passes it. The header lines of a recording are plain ASCII, so
// such a byte shows as one at or above 0x80; control characters do not belong in them either.
// A column-name line with no damaged byte is taken as written. A damaged one is restored when
// it is a known column-name line with flipped bits 7 (it gets that line's version), else its
// version is read where the word "Version ", the number and the byte after it are intact;
// failing that, the units line decides where it is a known one, and otherwise the version
// cannot be known and the recording is not read. A line lost to its checksum is found by what
// stands in its place: the units line where the column-name line should be, a data line where
// the units line should be.
//
// Known layouts: the lines of version 3.28 (the files of this system) exactly. Of versions
// below 2.0 only the order of the values is known, so their header lines are checked for
// damaged bytes alone.
//
// Everything here is pure: no file, no clock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace track_header {

// What stands in a line read where a header line should be.
enum class LineKind { kColumnLine, kUnitsLine, kDataLine, kOther };

struct HeaderReading {
  // The version whose layout the records are read in; meaningful when `readable`.
  float version = 0;
  bool readable = false;
  bool columnLineDamaged = false;  // damaged, lost, or not the known line of its version
  bool unitsLineDamaged = false;
  // The lines as they were written where that is known, else as read (a lost one: empty, or
  // the known line of the layout).
  std::string columnLine;
  std::string unitsLine;
};

// A byte that no header line holds: bit 7 set, or a control character.
bool HasDamagedByte(std::string_view line);

// `line` equals `known` but for flipped bits 7 (true for an equal line).
bool IsKnownLineWithFlippedBits(std::string_view line, std::string_view known);

LineKind KindOfLine(std::string_view line);

// Checks the column-name line and the units line as read (each without its line break);
// either may be missing (lost to its checksum).
HeaderReading ReadHeader(std::optional<std::string_view> columnLine,
                         std::optional<std::string_view> unitsLine);

// The warning a replay shows for a readable header with damage, e.g. "The column-name line of
// the recording is damaged: its records are read in the layout of version 3.28"; empty when
// both lines are intact.
std::string DamageText(const HeaderReading& header);

inline constexpr std::string_view kUnreadableText =
    "The column-name line of the recording is damaged and the version of its layout cannot be "
    "read: the recording is not read";

}  // namespace track_header
