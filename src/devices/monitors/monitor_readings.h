// MonitorReadings: the monitor values of one session sample, of the session data line and of
// the view, each in its unit. The same record holds the monitor values of a replayed data line
// in Track and Calculation modes, so the session keeps one MonitorReadings of recorded values
// and the accessors below choose between the live monitors and that record by run mode.
//
// A sample takes a monitor's values only when its new-data flag was set since the last sample;
// otherwise every value of that monitor in the sample is 0, never the previous value.
//
// The EEG part lives here; the anaesthesia and analgesia-index drivers add theirs beside their
// classes in the same way (TakeNewData, then copy the stored values).
//
// Threads: TakeEegSample belongs to the session's worker thread (the sampler); ReadEegValues
// is safe from any thread.
#pragma once

#include <cstdint>

class CEegMonitor;

struct MonitorReadings {
  // EEG monitor.
  float bis = 0.0f;
  float sef_Hz = 0.0f;
  float mef_Hz = 0.0f;  // A-1000 only
  float emg_dB = 0.0f;  // all EEG monitors but the A-1000
  float sqi_percent = 0.0f;
  // Anaesthesia monitor: NIBP of the last finished measurement, SpO2, end-tidal CO2, heart rate.
  float nibpSystolic_mmHg = 0.0f;
  float nibpDiastolic_mmHg = 0.0f;
  float nibpMean_mmHg = 0.0f;
  float spo2_percent = 0.0f;
  float endTidalCo2_percent = 0.0f;
  float heartRate_per_min = 0.0f;
  // Analgesia-index monitor.
  float analgesiaTrend = 0.0f;
  float analgesiaIndex = 0.0f;
};

// The EEG part of a sample (BIS, SEF, MEF, EMG). Real and Simulation modes: when the monitor's
// new-data flag is set it is cleared and the getters are copied (MEF only from an A-1000, EMG
// only from the others, 0 in the other slot); when it is not set the four values are 0. Track
// and Calculation modes: the recorded values, and the monitor is left alone. True when the
// sample carries EEG values (the sampler then sets the EEG sample events).
bool TakeEegSample(std::uint32_t systemMode, CEegMonitor& eeg, const MonitorReadings& recorded,
                   MonitorReadings& sample);

// The EEG part of the session data line and the view (BIS, SEF, MEF, EMG, SQI): the getters in
// Real and Simulation modes (invalid values read -1), the recorded values in Track and
// Calculation modes. The new-data flag is not touched.
void ReadEegValues(std::uint32_t systemMode, const CEegMonitor& eeg,
                   const MonitorReadings& recorded, MonitorReadings& readings);

// The heart rate of the data line and the view: the anaesthesia monitor's ECG rate, or the
// analgesia-index monitor's rate when the former is exactly 0.
constexpr float CombinedHeartRate(float anaesthesiaMonitorRate, float analgesiaMonitorRate) {
  return anaesthesiaMonitorRate == 0.0f ? analgesiaMonitorRate : anaesthesiaMonitorRate;
}
