// The session's three monitors: the anaesthesia monitor (Datex AS/3), the EEG monitor and the
// analgesia-index monitor (ANEMON-I).
//
// The EEG monitor comes from the document's monitor factory; the other two are the document's
// own. A monitor whose port is "Off" stays closed and is skipped everywhere: it connects to
// nothing, never has new values, writes no data line and reports the serial status 13, and its
// columns of the session data line hold what its driver reports with a closed port. A monitor
// whose configured port cannot be opened is not dropped in silence: the user is asked whether
// the session goes on without it.
#include <cmath>
#include <cstdio>
#include <string>

#include "devices/monitors/aspect_a1000.h"
#include "devices/monitors/aspect_a2000_file.h"
#include "devices/monitors/monitor_readings.h"
#include "session/peloran_doc.h"

namespace {

constexpr float kAbsentValue = -1.0f;
constexpr long kA2000Baud = 57600;
constexpr int kDataBits = 8;
constexpr std::size_t kAnaesthesiaDevice = 1;
constexpr std::size_t kEegDevice = 2;
constexpr std::size_t kAnalgesiaDevice = 3;

constexpr std::string_view kAnaesthesiaMonitorName = "The anaesthesia monitor (Datex AS/3)";
constexpr std::string_view kAnalgesiaMonitorName = "The analgesia-index monitor (ANEMON-I)";
constexpr std::string_view kA1000Name = "The EEG monitor (Aspect A-1000)";
constexpr std::string_view kA2000Name = "The EEG monitor (Aspect A-2000)";

// The monitor values of a replayed record.
MonitorReadings RecordedReadings(const SessionLineValues& recorded) {
  MonitorReadings readings;
  readings.bis = recorded.bis;
  readings.sef_Hz = recorded.sef;
  readings.mef_Hz = recorded.mef;
  readings.emg_dB = recorded.emg;
  readings.sqi_percent = recorded.sqi;
  readings.nibpSystolic_mmHg = recorded.nibpSys;
  readings.nibpDiastolic_mmHg = recorded.nibpDia;
  readings.nibpMean_mmHg = recorded.nibpMean;
  readings.spo2_percent = recorded.saturation;
  readings.endTidalCo2_percent = recorded.etCO2;
  readings.heartRate_per_min = recorded.heartRate;
  readings.analgesiaTrend = recorded.anemonTrend;
  readings.analgesiaIndex = recorded.anemonIndex;
  return readings;
}

// A sample holds 0 where the monitor had no value. The monitor's getters give -1 for a value
// they do not vouch for (no valid data, too low a signal quality): in a sample that would read
// as a measurement of -1, which the estimators and the controller would fit and steer on.
float MeasuredOrNone(float value) {
  return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

std::string PortName(std::int32_t port) {
  if (port > 0 && port < CSerialPort::kPortCount) {
    return std::string(CSerialPort::kPortNames[static_cast<std::size_t>(port)]);
  }
  return "port " + std::to_string(port);
}

}  // namespace

void CPeloranDoc::SetEegRecordingFile(std::string path) {
  std::lock_guard lock(textMutex_);
  eegRecordingFile_ = std::move(path);
}

int CPeloranDoc::OpenMonitorPort(CMonitorDriver& monitor, std::string_view name, std::int32_t port,
                                 long baud, int parity, bool rtsCts) {
  monitor.SetBaseFileName(GetBaseFileName());
  monitor.SetFileWriter(&fileWriter_, &clock_);
  monitor.OpenPortByNumber(port, baud, parity, kDataBits, platform::kStopBitsOne, rtsCts ? 1 : 0);
  if (monitor.IsOpen() || port == CSerialPort::kPortOff) {
    return 0;
  }
  const std::string question = std::string(name) + " on " + PortName(port) +
                               " cannot be used: its port could not be opened. Go on without "
                               "it? (No ends the session start.)";
  bool goOn = false;
  if (AskYesNo(PromptId::kMonitorPortUnusable, question, goOn) == prompt_result::kStopped) {
    return kAborted;
  }
  if (!goOn) {
    return kDeclined;
  }
  char line[160];
  std::snprintf(line, sizeof line, "%s on %s not opened; the session goes on without it.\n",
                std::string(name).c_str(), PortName(port).c_str());
  WriteErrorText(line);
  return 0;
}

// A start the user declined at the anaesthesia or the analgesia-index monitor is abandoned
// there; the connection of the monitors that follow is not tried.
int CPeloranDoc::ConnectMonitors() {
  int result = ConnectAnaesthesiaMonitor();
  if (result == 0) {
    result = ConnectAnalgesiaMonitor();
  }
  return result;
}

int CPeloranDoc::ConnectAnaesthesiaMonitor() {
  const settings::DeviceConfiguration& d = configuration_.devices;
  if (datex_.IsOpen() || datex_.GetMonitorStatus() != MonitorStatus::kSetupError) {
    // An earlier start that was abandoned used it.
    datex_.Reset();
  }
  const int opened =
      OpenMonitorPort(datex_, kAnaesthesiaMonitorName, d.anaesthesiaMonitorPort, CDatexAS3::kBaud,
                      CDatexAS3::kParity, d.anaesthesiaMonitorRtsCts);
  if (opened != 0 || !datex_.IsOpen()) {
    return opened;
  }
  return datex_.Connect(*this) == CMonitorDriver::kConnectStopped ? kAborted : 0;
}

int CPeloranDoc::ConnectAnalgesiaMonitor() {
  const settings::DeviceConfiguration& d = configuration_.devices;
  CAnemonMonitor* anemon = anemon_.load();
  if (anemon->IsOpen() || anemon->GetMonitorStatus() != MonitorStatus::kSetupError) {
    // An earlier start that was abandoned used it.
    anemonMonitors_.push_back(std::make_unique<CAnemonMonitor>(lines_, &ui_, clock_));
    anemon = anemonMonitors_.back().get();
    anemon_.store(anemon);
  }
  const int opened = OpenMonitorPort(*anemon, kAnalgesiaMonitorName, d.analgesiaMonitorPort,
                                     CAnemonMonitor::BaudOfSpeedIndex(d.analgesiaMonitorSpeedIndex),
                                     d.analgesiaMonitorParity, d.analgesiaMonitorRtsCts);
  if (opened != 0 || !anemon->IsOpen()) {
    return opened;
  }
  return anemon->Connect(*this) == CMonitorDriver::kConnectStopped ? kAborted : 0;
}

int CPeloranDoc::ConnectEegMonitor() {
  if (IsVirtualPatientRequested()) {
    return ConnectSimulatedPatient();
  }
  const settings::DeviceConfiguration& d = configuration_.devices;
  std::unique_ptr<CEegMonitor> eeg = monitorFactory_->CreateEegMonitor(d, lines_, &ui_, clock_);
  if (!eeg) {
    return 0;
  }
  const bool a2000 = d.eegType == settings::device_codes::kEegAspectA2000;
  const bool fileReplay = !d.eegDeviceSwitch && a2000;
  if (fileReplay) {
    eeg->SetBaseFileName(GetBaseFileName());
    eeg->SetFileWriter(&fileWriter_, &clock_);
    if (auto* file = dynamic_cast<CAspectA2000File*>(eeg.get())) {
      std::lock_guard lock(textMutex_);
      if (!eegRecordingFile_.empty()) {
        file->SetInputFileName(eegRecordingFile_);
      }
    }
  } else {
    const int opened = OpenMonitorPort(*eeg, a2000 ? kA2000Name : kA1000Name, d.eegPort,
                                       a2000 ? kA2000Baud : CAspectA1000::kBaud,
                                       platform::kParityNone, d.eegRtsCts);
    if (opened != 0) {
      // The new monitor was never current, so nobody else holds it.
      return opened;
    }
  }
  if (eeg->IsOpen() || fileReplay) {
    const int connected = eeg->Connect(*this);
    if (connected != CMonitorDriver::kConnected) {
      return connected;
    }
  }
  eeg_.store(eeg.get());
  retiredEegs_.push_back(std::move(eeg));
  return 0;
}

// Every monitor is asked in every turn, in the order anaesthesia, EEG, analgesia index, so that
// one with new values never keeps the others from reading their lines.
bool CPeloranDoc::CheckMonitorsForData(std::int32_t now) {
  bool fresh = datex_.CheckForData(true, now) == CMonitorDriver::kNewValues;
  if (CEegMonitor* eeg = eeg_.load()) {
    fresh = eeg->CheckForData(true, now) == CMonitorDriver::kNewValues || fresh;
  }
  return anemon_.load()->CheckForData(true, now) == CMonitorDriver::kNewValues || fresh;
}

void CPeloranDoc::WriteMonitorDataLines(std::int32_t now) {
  if (CEegMonitor* eeg = eeg_.load()) {
    eeg->WriteDataLine(now);
  }
  datex_.WriteDataLine(now);
  anemon_.load()->WriteDataLine(now);
}

void CPeloranDoc::SampleMonitors(SampleRecord& record) {
  const std::uint32_t mode = GetSystemMode();
  MonitorReadings sample;
  CEegMonitor* eeg = eeg_.load();
  if (eeg != nullptr && TakeEegSample(mode, *eeg, MonitorReadings{}, sample)) {
    record[SampleRecord::kBis] = MeasuredOrNone(sample.bis);
    record[SampleRecord::kSef] = MeasuredOrNone(sample.sef_Hz);
    record[SampleRecord::kMef] = MeasuredOrNone(sample.mef_Hz);
    record[SampleRecord::kEmg] = MeasuredOrNone(sample.emg_dB);
    startup_.CountDownBis();
    for (int variable :
         {closed_loop::kBis, closed_loop::kSef, closed_loop::kMef, closed_loop::kEmg}) {
      sampleHistory_.SetSampleEvent(static_cast<std::size_t>(variable));
    }
  }
  if (TakeAnaesthesiaSample(mode, datex_, MonitorReadings{}, sample)) {
    record[SampleRecord::kNibpMean] = MeasuredOrNone(sample.nibpMean_mmHg);
    record[SampleRecord::kNibpDiastolic] = MeasuredOrNone(sample.nibpDiastolic_mmHg);
    record[SampleRecord::kNibpSystolic] = MeasuredOrNone(sample.nibpSystolic_mmHg);
    startup_.CountDownBp();
    for (int variable :
         {closed_loop::kNibp, closed_loop::kNibpDiastolic, closed_loop::kNibpSystolic}) {
      sampleHistory_.SetSampleEvent(static_cast<std::size_t>(variable));
    }
  }
  if (TakeAnemonSample(mode, *anemon_.load(), MonitorReadings{}, sample)) {
    record[SampleRecord::kAnalgesiaTrend] = sample.analgesiaTrend;
    record[SampleRecord::kAnalgesiaIndex] = sample.analgesiaIndex;
    sampleHistory_.SetSampleEvent(static_cast<std::size_t>(closed_loop::kAnalgesiaIndex));
  }
}

void CPeloranDoc::FillMonitorLineValues(SessionLineValues& values) {
  const std::uint32_t mode = GetSystemMode();
  const MonitorReadings recorded = RecordedReadings(GetReplayedValues());
  MonitorReadings readings;
  if (CEegMonitor* eeg = eeg_.load()) {
    ReadEegValues(mode, *eeg, recorded, readings);
  } else {
    readings.sef_Hz = readings.mef_Hz = readings.bis = kAbsentValue;
    readings.sqi_percent = readings.emg_dB = kAbsentValue;
  }
  values.sef = readings.sef_Hz;
  values.mef = readings.mef_Hz;
  values.bis = readings.bis;
  values.sqi = readings.sqi_percent;
  values.emg = readings.emg_dB;
  ReadAnaesthesiaValues(mode, datex_, recorded, readings);
  const float anaesthesiaHeartRate = readings.heartRate_per_min;
  values.nibpSys = readings.nibpSystolic_mmHg;
  values.nibpMean = readings.nibpMean_mmHg;
  values.nibpDia = readings.nibpDiastolic_mmHg;
  values.saturation = readings.spo2_percent;
  values.etCO2 = readings.endTidalCo2_percent;
  ReadAnemonValues(mode, *anemon_.load(), recorded, readings);
  values.anemonIndex = readings.analgesiaIndex;
  values.anemonTrend = readings.analgesiaTrend;
  // In a replay both rates are the recorded one.
  values.heartRate = CombinedHeartRate(anaesthesiaHeartRate, readings.heartRate_per_min);
}

std::int16_t CPeloranDoc::GetMonitorStatus(std::size_t device, std::string& text) {
  if (device == kAnaesthesiaDevice) {
    return datex_.GetStatus(text);
  }
  if (device == kAnalgesiaDevice) {
    return anemon_.load()->GetStatus(text);
  }
  CEegMonitor* eeg = eeg_.load();
  if (device == kEegDevice && eeg != nullptr) {
    return eeg->GetStatus(text);
  }
  text = CSerialPort::StatusText(SerialError::kInvalidPort);
  return SerialError::kInvalidPort;
}

// Only while no worker thread runs. A fresh analgesia-index monitor, and the anaesthesia
// monitor back to its state of construction, so that the next session start connects them.
void CPeloranDoc::ResetMonitors() {
  eeg_.store(defaultEeg_.get());
  simulatedPatient_.store(nullptr);
  retiredEegs_.clear();
  datex_.Reset();
  auto anemon = std::make_unique<CAnemonMonitor>(lines_, &ui_, clock_);
  anemon_.store(anemon.get());
  anemonMonitors_.clear();
  anemonMonitors_.push_back(std::move(anemon));
}

SessionLineValues CPeloranDoc::GetLiveMonitorValues() {
  SessionLineValues values;
  FillMonitorLineValues(values);
  return values;
}
