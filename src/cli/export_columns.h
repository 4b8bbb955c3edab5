// The columns of a session data line as `peloran-cli export` writes them for R, pandas and
// numpy. The record table (files/record_layout.h) names each exported column with an
// identifier and says which columns hold monitor values (where -1 means that the monitor had
// no value); the line kind, the unused columns and the controller's columns, which the events
// file takes, are not exported. A concentration column's identifier ends in the drug's unit.
//
// Threads: constant tables and pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/record_layout.h"

namespace cli {

inline constexpr std::size_t kRecordedColumnCount = record_layout::kColumnCount;
// The columns of a "CL" line: the 47 of the column line and the rest of the controller's text.
inline constexpr std::size_t kClosedLoopFieldCount = 62;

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
