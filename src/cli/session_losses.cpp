#include "cli/session_losses.h"

namespace cli {

namespace {

void ReportErrorLines(const SessionLosses& losses, const std::string& name, std::ostream& err) {
  if (!losses.unwrittenErrorLines.empty()) {
    err << name << losses.unwrittenErrorLines.size()
        << " lines of the error file could not be written; here they are:\n";
    for (const std::string& line : losses.unwrittenErrorLines) {
      err << line;
      if (line.empty() || line.back() != '\n') {
        err << '\n';
      }
    }
  }
  if (losses.errorLinesLost > 0) {
    err << name << losses.errorLinesLost
        << " further lines of the error file were lost (the disk refused them)\n";
  }
}

}  // namespace

bool ReportLosses(const SessionLosses& losses, const std::string& name, std::ostream& err) {
  bool lost = false;
  if (losses.dataLinesLost > 0) {
    err << name << losses.dataLinesLost << " data lines were lost (the disk refused them)\n";
    lost = true;
  }
  if (losses.monitorLinesLost > 0) {
    err << name << losses.monitorLinesLost << " lines of the monitor files were lost\n";
    lost = true;
  }
  if (!losses.unwrittenErrorLines.empty() || losses.errorLinesLost > 0) {
    ReportErrorLines(losses, name, err);
    lost = true;
  }
  if (!losses.unsavedSettingsFile.empty()) {
    err << name << "the settings could not be saved to " << losses.unsavedSettingsFile << "\n";
    lost = true;
  }
  if (losses.filesLeftOpen) {
    err << name << "a write to the session files has not returned (a stalled disk?): "
        << "the files may lack their last lines\n";
    lost = true;
  }
  if (losses.closedLoopNeverOn) {
    err << name << "closed loop never went on: " << *losses.closedLoopNeverOn << "\n";
    lost = true;
  }
  return lost;
}

}  // namespace cli
