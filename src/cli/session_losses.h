// SessionLosses: what a headless session could not keep or do as asked — data lines lost,
// error-file lines the disk never took, settings that could not be saved, files a stalled
// disk kept from closing, a closed loop that never went on although it was asked for. Each is
// said once on stderr at the end, and any of them makes the run's exit status 1, so that a
// script never takes such a run for a whole one.
//
// Threads: a plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

struct SessionLosses {
  std::int64_t dataLinesLost = 0;
  std::int64_t monitorLinesLost = 0;  // lines of the monitors' data and dump files
  // The error-file texts still in memory at the end (each with its line break), and those
  // lost beyond what memory kept.
  std::vector<std::string> unwrittenErrorLines;
  std::int64_t errorLinesLost = 0;
  // The settings file that --save-settings could not write; empty when it was written.
  std::string unsavedSettingsFile;
  // A write that had not returned when the session closed.
  bool filesLeftOpen = false;
  // Why closed loop never went on although --closed-loop-on asked for it.
  std::optional<std::string> closedLoopNeverOn;
};

// Says each loss on `err`, every line begun with `name` ("peloran-cli simulate: "); true when
// there was any.
bool ReportLosses(const SessionLosses& losses, const std::string& name, std::ostream& err);

}  // namespace cli
