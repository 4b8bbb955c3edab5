// The events file of `peloran-cli export --events`: one tidy table of the lines that are not
// periodic data — the closed-loop controller's "CL" decisions with their named fields, and the
// "Msg" lines with their text. Every row has the same columns; a field a kind does not have is
// empty.
//
// Threads: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

std::vector<std::string> EventsHeader(std::string_view concentrationUnit);

// The row of a "CL" line split at its commas; nothing when it lacks fields.
std::optional<std::vector<std::string>> ClosedLoopEvent(const std::vector<std::string>& fields);

// The row of a "Msg" line (the whole line: its text may hold commas); nothing when the line
// has no text column.
std::optional<std::vector<std::string>> MessageEvent(std::string_view line);

// One CSV line of `fields` and a line feed: a field that holds a comma, a quote, a blank at
// either end or a line break is quoted, its quotes doubled.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace cli
