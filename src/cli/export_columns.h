// The columns of a session data line as `peloran-cli export` writes them for R, pandas and
// numpy: one table that names each recorded column with an identifier and its unit, says which
// columns hold monitor values (where -1 means that the monitor had no value) and which are not
// exported (the line kind, the unused columns and the controller's columns, which the events
// file takes). The recorded names stay beside them, so a test holds the table to the data
// file's column line.
//
// Threads: constant tables and pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class ExportUnit {
  kNone,           // the identifier is complete
  kConcentration,  // the drug's concentration unit per ml follows: "_ng_ml", "_ug_ml"
};

struct ExportColumn {
  std::string_view recordedName;  // as in the column-name line
  std::string_view identifier;    // empty: not in the exported table
  ExportUnit unit;
  bool monitorValue;  // -1 is "no value" and is exported empty
};

inline constexpr std::size_t kRecordedColumnCount = 47;
// The columns of a "CL" line: the 47 of the column line and the rest of the controller's text.
inline constexpr std::size_t kClosedLoopFieldCount = 62;

extern const std::array<ExportColumn, kRecordedColumnCount> kExportColumns;

// "_ng_ml" for the concentration unit "ng"; empty when the unit is not known.
std::string ConcentrationSuffix(std::string_view concentrationUnit);

// Whether a recording's column-name line (version text first) names the columns of this table;
// an older layout does not, and only its own layout describes it.
bool NamesTheseColumns(std::string_view columnLine);

// The exported identifiers in column order.
std::vector<std::string> TableHeader(std::string_view concentrationUnit);

// The exported fields of a data line split at its commas: numbers without their padding
// blanks, an absent monitor value empty.
std::vector<std::string> TableRow(const std::vector<std::string>& fields);

// A line split at every comma (a trailing comma gives a last empty field).
std::vector<std::string> SplitFields(std::string_view line);

// The number text without the blanks the recording pads it with.
std::string_view Trimmed(std::string_view field);

}  // namespace cli
