// The session data file's lines and the error file, as every writer of the session reaches
// them.
#include "session/peloran_doc.h"

namespace {

// Columns 2..19 of a replayed record.
void CopyRecordedColumns(const SessionLineValues& recorded, SessionLineValues& line) {
  const std::int32_t time = line.relativeTime;
  const float target = line.targetConcentration;
  const std::uint32_t mode = line.systemMode;
  const float targets[] = {line.bpTarget, line.bisTarget, line.sefTarget, line.mefTarget,
                           line.emgTarget};
  line = recorded;
  line.relativeTime = time;
  line.targetConcentration = target;
  line.systemMode = mode;
  line.bpTarget = targets[0];
  line.bisTarget = targets[1];
  line.sefTarget = targets[2];
  line.mefTarget = targets[3];
  line.emgTarget = targets[4];
}

}  // namespace

void CPeloranDoc::WriteSessionLine(std::string_view text, int kind, bool queryPump) {
  SessionLineValues line;
  line.relativeTime = GetRelativeTime();
  line.systemMode = GetSystemMode();
  line.targetConcentration = target_.load();
  line.bpTarget = closedLoopTargets_[closed_loop::kNibp].load();
  line.bisTarget = closedLoopTargets_[closed_loop::kBis].load();
  line.sefTarget = closedLoopTargets_[closed_loop::kSef].load();
  line.mefTarget = closedLoopTargets_[closed_loop::kMef].load();
  line.emgTarget = closedLoopTargets_[closed_loop::kEmg].load();
  if (system_mode::RunMode(line.systemMode) == system_mode::kCalculation) {
    CopyRecordedColumns(GetReplayedValues(), line);
  } else {
    line.plasmaConcentration = plasma_.load();
    line.effectConcentration = effectSite_.load();
    CPumpDriver& pump = GetPump();
    line.infRate = pump.GetInfusionRate();
    line.bolusToGo = pump.GetBolusToGo();
    line.volumeInfused = static_cast<float>(queryPump ? pump.ReadVolumeInfused(line.relativeTime)
                                                      : pump.GetVolumeInfused(line.relativeTime));
    devices_.FillMonitorLineValues(line);
  }
  dataFile_.WriteSessionLine(line, text, kind);
}

void CPeloranDoc::WriteErrorText(std::string_view text) {
  errorLog_.Post(text);
}
