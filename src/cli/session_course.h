// The course of a session as a table for the summary (--every SECONDS): at every step, the
// last data line the session stored by then — the target, the plasma and effect-site
// concentrations, the pump rate in ml/h and in the drug's dose unit per kg (mg/kg/hour for the
// mg drugs, ug/kg/min for the ug drugs), and the volume infused — read back from the session
// data file and its PK report, as a replay would see them.
//
// Threads: a pure function of the files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "cli/session_request.h"

namespace cli {

// The table, a heading line first; empty when the file cannot be read.
std::string FormatCourse(const std::string& recordingPath, std::int32_t everySeconds);
// The table of the session `request` ran, when it asked for one (--every), and where the whole
// course is.
void PrintCourse(const SessionRequest& request, std::ostream& out);

}  // namespace cli
