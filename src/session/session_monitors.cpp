// The session's three monitors: the anaesthesia monitor, the EEG monitor and the
// analgesia-index monitor.
//
// The EEG monitor comes from the document's monitor factory. The anaesthesia and the
// analgesia-index monitor have no driver in this build: they behave as monitors whose port
// stays closed — they connect to nothing, never have new values, write no data line, report
// the closed-port status and leave their columns of the session data line absent (-1).
#include <cmath>

#include "devices/monitors/monitor_readings.h"
#include "session/peloran_doc.h"

namespace {

constexpr float kAbsentValue = -1.0f;
constexpr long kA2000Baud = 57600;
constexpr long kA1000Baud = 19200;
constexpr int kDataBits = 8;
constexpr std::size_t kEegDevice = 2;

// The EEG part of a replayed record.
MonitorReadings RecordedEeg(const SessionLineValues& recorded) {
  MonitorReadings readings;
  readings.bis = recorded.bis;
  readings.sef_Hz = recorded.sef;
  readings.mef_Hz = recorded.mef;
  readings.emg_dB = recorded.emg;
  readings.sqi_percent = recorded.sqi;
  return readings;
}

// A sample holds 0 where the monitor had no value. The monitor's getters give -1 for a value
// they do not vouch for (no valid data, too low a signal quality): in a sample that would read
// as a measurement of -1, which the estimators and the controller would fit and steer on.
float MeasuredOrNone(float value) {
  return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

}  // namespace

int CPeloranDoc::ConnectMonitors() {
  return 0;
}

int CPeloranDoc::ConnectEegMonitor() {
  if (IsVirtualPatientRequested()) {
    return ConnectSimulatedPatient();
  }
  const settings::DeviceConfiguration& d = configuration_.devices;
  std::unique_ptr<CEegMonitor> eeg =
      monitorFactory_ != nullptr ? monitorFactory_->CreateEegMonitor(d, lines_, &ui_, clock_)
                                 : nullptr;
  if (!eeg) {
    return 0;
  }
  const bool a2000 = d.eegType == settings::device_codes::kEegAspectA2000;
  const bool fileReplay = !d.eegDeviceSwitch && a2000;
  eeg->SetBaseFileName(GetBaseFileName());
  eeg->OpenPortByNumber(d.eegPort, a2000 ? kA2000Baud : kA1000Baud, platform::kParityNone,
                        kDataBits, platform::kStopBitsOne, d.eegRtsCts ? 1 : 0);
  if (eeg->IsOpen() || fileReplay) {
    const int connected = eeg->Connect(*this);
    if (connected != CMonitorDriver::kConnected) {
      // The new monitor was never current, so nobody else holds it.
      return connected;
    }
  }
  eeg_.store(eeg.get());
  retiredEegs_.push_back(std::move(eeg));
  return 0;
}

bool CPeloranDoc::CheckMonitorsForData(std::int32_t now) {
  CEegMonitor* eeg = eeg_.load();
  return eeg != nullptr && eeg->CheckForData(true, now) == CMonitorDriver::kNewValues;
}

void CPeloranDoc::WriteMonitorDataLines(std::int32_t now) {
  if (CEegMonitor* eeg = eeg_.load()) {
    eeg->WriteDataLine(now);
  }
}

void CPeloranDoc::SampleMonitors(SampleRecord& record) {
  CEegMonitor* eeg = eeg_.load();
  MonitorReadings sample;
  if (eeg == nullptr || !TakeEegSample(GetSystemMode(), *eeg, MonitorReadings{}, sample)) {
    return;
  }
  record[SampleRecord::kBis] = MeasuredOrNone(sample.bis);
  record[SampleRecord::kSef] = MeasuredOrNone(sample.sef_Hz);
  record[SampleRecord::kMef] = MeasuredOrNone(sample.mef_Hz);
  record[SampleRecord::kEmg] = MeasuredOrNone(sample.emg_dB);
  std::int16_t countdown = bisCountdown_.load();
  while (countdown > 0 && !bisCountdown_.compare_exchange_weak(countdown, countdown - 1)) {
  }
  for (int variable :
       {closed_loop::kBis, closed_loop::kSef, closed_loop::kMef, closed_loop::kEmg}) {
    sampleHistory_.SetSampleEvent(static_cast<std::size_t>(variable));
  }
}

void CPeloranDoc::FillMonitorLineValues(SessionLineValues& values) {
  values.sef = kAbsentValue;
  values.mef = kAbsentValue;
  values.bis = kAbsentValue;
  values.sqi = kAbsentValue;
  values.emg = kAbsentValue;
  if (CEegMonitor* eeg = eeg_.load()) {
    MonitorReadings readings;
    ReadEegValues(GetSystemMode(), *eeg, RecordedEeg(GetReplayedValues()), readings);
    values.sef = readings.sef_Hz;
    values.mef = readings.mef_Hz;
    values.bis = readings.bis;
    values.sqi = readings.sqi_percent;
    values.emg = readings.emg_dB;
  }
  values.anemonIndex = kAbsentValue;
  values.anemonTrend = kAbsentValue;
  values.heartRate = kAbsentValue;
  values.nibpSys = kAbsentValue;
  values.nibpMean = kAbsentValue;
  values.nibpDia = kAbsentValue;
  values.saturation = kAbsentValue;
  values.etCO2 = kAbsentValue;
}

std::int16_t CPeloranDoc::GetMonitorStatus(std::size_t device, std::string& text) {
  CEegMonitor* eeg = eeg_.load();
  if (device == kEegDevice && eeg != nullptr) {
    return eeg->GetStatus(text);
  }
  text = CSerialPort::StatusText(SerialError::kInvalidPort);
  return SerialError::kInvalidPort;
}

// Only while no worker thread runs.
void CPeloranDoc::ResetMonitors() {
  eeg_.store(defaultEeg_.get());
  simulatedPatient_.store(nullptr);
  retiredEegs_.clear();
}
