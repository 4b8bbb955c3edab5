// The monitors of a Real session as its summary lists them: each monitor with its line (or the
// recording it replays) and the status it reported last, so that a monitor that never spoke,
// or whose port could not be opened, is seen at the end of the run.
//
// Threads: SummariseMonitors on the command's main thread once the session has ended.
#pragma once

#include <vector>

#include "cli/session_summary.h"
#include "settings/session_configuration.h"

class CPeloranDoc;

namespace cli {

// The anaesthesia monitor, the EEG monitor and the analgesia-index monitor, in that order.
std::vector<MonitorSummary> SummariseMonitors(CPeloranDoc& doc,
                                              const settings::DeviceConfiguration& devices);
// The lines of all monitor files that were lost (the disk refused them or the queue was full).
std::int64_t MonitorFileLinesLost(CPeloranDoc& doc);

}  // namespace cli
