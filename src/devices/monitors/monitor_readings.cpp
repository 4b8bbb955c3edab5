#include "devices/monitors/monitor_readings.h"

#include "devices/monitors/eeg_monitor.h"
#include "platform/system_mode.h"

namespace {

void CopyRecordedEeg(const MonitorReadings& recorded, MonitorReadings& sample) {
  sample.bis = recorded.bis;
  sample.sef_Hz = recorded.sef_Hz;
  sample.mef_Hz = recorded.mef_Hz;
  sample.emg_dB = recorded.emg_dB;
}

void CopyLiveEeg(const CEegMonitor& eeg, MonitorReadings& sample) {
  const bool isA1000 = eeg.GetMonitorType() == CEegMonitor::kAspectA1000;
  sample.bis = eeg.GetBIS();
  sample.sef_Hz = eeg.GetSEF();
  sample.mef_Hz = isA1000 ? eeg.GetMEF() : 0.0f;
  sample.emg_dB = isA1000 ? 0.0f : eeg.GetEMG();
}

void ClearEeg(MonitorReadings& sample) {
  sample.bis = 0.0f;
  sample.sef_Hz = 0.0f;
  sample.mef_Hz = 0.0f;
  sample.emg_dB = 0.0f;
}

}  // namespace

bool TakeEegSample(std::uint32_t systemMode, CEegMonitor& eeg, const MonitorReadings& recorded,
                   MonitorReadings& sample) {
  if (system_mode::IsReplay(systemMode)) {
    CopyRecordedEeg(recorded, sample);
    return true;
  }
  if (!eeg.TakeNewData()) {
    ClearEeg(sample);
    return false;
  }
  CopyLiveEeg(eeg, sample);
  return true;
}

void ReadEegValues(std::uint32_t systemMode, const CEegMonitor& eeg,
                   const MonitorReadings& recorded, MonitorReadings& readings) {
  if (system_mode::IsReplay(systemMode)) {
    CopyRecordedEeg(recorded, readings);
    readings.sqi_percent = recorded.sqi_percent;
    return;
  }
  readings.bis = eeg.GetBIS();
  readings.sef_Hz = eeg.GetSEF();
  readings.mef_Hz = eeg.GetMEF();
  readings.emg_dB = eeg.GetEMG();
  readings.sqi_percent = eeg.GetSQI();
}
