// SessionSummary: what a headless session prints on stdout when it ends — the final model
// concentrations, the volume and amount infused, and the data lines of the session data file,
// counted by reading the file back through a checksummed CDataFile, so that the count says
// what a replay would find. A closed-loop rehearsal adds the final BIS, the second at which BIS
// first came within 5 of its target, whether closed loop was on at the end, and the
// performance figures from the switch-on and a settling time to the end (closed_loop_score.h). A
// Real session adds its pump's last status and the volume the pump reported beside the volume the
// model received.
//
// Threads: a plain value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/closed_loop_score.h"
#include "cli/decrement_summary.h"

namespace cli {

// Counted as the session wrote them, not read back from the file.
struct DataLineCount {
  bool written = false;   // the session had a data file
  std::size_t lines = 0;  // data lines written whole, the two header lines not counted
  std::size_t lost = 0;   // lines the system refused (a full disk)
};

// Reads the session data file at `path`.

struct ClosedLoopSummary {
  double bisTarget = 0;
  std::optional<double> finalBis;  // none: the monitor showed no BIS
  std::optional<std::int32_t> firstWithinBandSecond;
  bool closedLoopOn = false;
  // Whether the run was scored at all (else the figures line is left out), and the
  // performance figures of the session data file: none when nothing could be scored.
  bool scored = true;
  std::optional<ClosedLoopScore> score;
  std::string amountUnit;  // of the drug per kg per hour
};

// A Real session's pump at the end: its last status, the total it reported, and what the
// infusion steps handed the model of it.
struct PumpSummary {
  std::int16_t code = 0;
  std::string text;
  double reportedVolumeMl = 0;
  double modelVolumeMl = 0;
};

// A monitor of a Real session and the status it reported last.
struct MonitorSummary {
  std::string name;  // "Anaesthesia monitor (Datex AS/3)"
  std::string line;  // "Com1", "Off"; empty for a monitor that uses no line
  std::int16_t status = 0;
  std::string statusText;          // without the view's padding
  std::int64_t fileLinesLost = 0;  // lines of its data and dump files that were lost
};

struct SessionSummary {
  std::string mode;  // "Simulation" or "Real"
  std::int32_t sessionSeconds = 0;
  double plasmaConcentration = 0;
  double effectConcentration = 0;
  std::string concentrationUnit;  // "ug/ml", "ng/ml"
  double volumeMl = 0;
  double amount = 0;
  std::string amountUnit;  // "mg", "ug"
  DataLineCount dataLines;
  std::string basePath;  // the session files are basePath + ".plr", ".err", ".pk"
  std::optional<ClosedLoopSummary> closedLoop;
  std::optional<PumpSummary> pump;       // Real sessions
  std::vector<MonitorSummary> monitors;  // Real sessions
  // What the stop at the end leaves to wait for (decrement_summary.h).
  std::optional<DecrementSummary> decrement;
  // Control steps that came more than a second late (the session was held up), the longest.
  std::int32_t lateControlSteps = 0;
  std::int32_t longestLateSeconds = 0;
  std::int64_t errorLinesNotWritten = 0;
};

// One "name: value" line each.
std::string FormatSummary(const SessionSummary& summary);

}  // namespace cli
