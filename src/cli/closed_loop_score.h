// ClosedLoopScore: how well a closed-loop session held BIS at its target, read back from the
// session data file as a replay would read it (only lines that pass their checksum count).
//
// The scored period starts a settling time after closed loop was first on in a data line and
// ends with the last line. Each session second of it in which closed loop is on and the monitor
// showed a BIS (not the -1 of a missing value) gives one sample of CClosedLoopPerformance
// against the BIS target of that line, so a target changed during the session is scored
// against the target then in force. The drug given over the scored period comes from the
// volume column, per kg of the patient and per hour of the period.
//
// Threads: plain values and a pure function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "closedloop/closed_loop_performance.h"

namespace cli {

struct ClosedLoopScore {
  std::int32_t fromSecond = 0;
  std::int32_t toSecond = 0;
  ClosedLoopFigures figures;
  double drugPerKgPerHour = 0;  // amount unit per kg per hour
};

// Seconds after the switch-on that are left out of the figures: the loop's settling.
inline constexpr std::int32_t kClosedLoopSettling_s = 600;

// The score of the data file at `path`; none when it cannot be read, closed loop was never on,
// or no sample lies in the scored period. `syringeConcentration` is the drug per ml.
std::optional<ClosedLoopScore> ScoreClosedLoop(const std::string& path, double weightKg,
                                               double syringeConcentration,
                                               std::int32_t settling_s = kClosedLoopSettling_s);

}  // namespace cli
