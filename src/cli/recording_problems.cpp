#include "cli/recording_problems.h"

#include "cli/command.h"
#include "session/replay/track_file_reader.h"
#include "session/replay/track_header.h"

namespace cli {

int ReportRecordingOpenFailure(int result, std::string_view prefix, const std::string& path,
                               std::ostream& err) {
  err << prefix << path << ": ";
  switch (result) {
    case TrackFileReader::kNotChecksummed:
      err << "not a recorded session data file (no checksummed-file header)\n";
      break;
    case TrackFileReader::kNotPlrData:
      err << TrackFileReader::kNotPlrDataText << " (the column-name or units line is missing)\n";
      break;
    case TrackFileReader::kVersionUnreadable:
      err << track_header::kUnreadableText << "\n";
      break;
    default:
      err << TrackFileReader::kCannotOpenText << " (missing, unreadable or a folder)\n";
      break;
  }
  return kExitFailed;
}

void ReportRecordingHeaderDamage(const TrackFileReader& reader, std::string_view prefix,
                                 const std::string& path, std::ostream& err) {
  if (reader.DamagedHeaderLines() > 0) {
    err << prefix << path << ": " << reader.HeaderDamageText() << "\n";
  }
}

}  // namespace cli
