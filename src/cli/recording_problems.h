// What the commands that read a recorded session data file (export, plot) say when it cannot
// be read, or when its header was damaged and read with its version's known layout.
//
// Threads: pure functions of their arguments.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

class TrackFileReader;

namespace cli {

// Why the recording `path` did not open (a TrackFileReader::Open result), after `prefix`
// ("peloran-cli export: "). Returns kExitFailed.
int ReportRecordingOpenFailure(int result, std::string_view prefix, const std::string& path,
                               std::ostream& err);

// That the header lines of the recording `reader` has open were damaged and how they were read;
// nothing when they were intact.
void ReportRecordingHeaderDamage(const TrackFileReader& reader, std::string_view prefix,
                                 const std::string& path, std::ostream& err);

}  // namespace cli
