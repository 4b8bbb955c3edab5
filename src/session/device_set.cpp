#include "session/device_set.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "devices/monitors/aspect_a1000.h"
#include "devices/monitors/aspect_a2000_file.h"
#include "devices/monitors/monitor_readings.h"
#include "devices/monitors/simulated_patient.h"
#include "devices/monitors/virtual_patient_file.h"
#include "devices/pumps/pump_factory.h"
#include "platform/result_codes.h"
#include "platform/user_interface_warnings.h"
#include "session/eeg_monitor_reading.h"

namespace {

constexpr float kAbsentValue = -1.0f;
constexpr long kA2000Baud = 57600;
constexpr int kDataBits = 8;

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

CDeviceSet::CDeviceSet(platform::Clock& clock, platform::UserInterface& ui,
                       platform::SerialLineProvider* lines, MonitorFactory& monitors,
                       SessionInterface& session, CPkModel& model, CSessionFileWriter& fileWriter,
                       DeviceSetHost& host)
    : clock_(clock),
      ui_(ui),
      lines_(lines),
      monitorFactory_(monitors),
      session_(session),
      model_(model),
      fileWriter_(fileWriter),
      host_(host),
      defaultPump_(&session, &model),
      datex_(lines, &ui, clock) {
  defaultEeg_ = monitors.CreateDefaultEegMonitor(lines, &ui, clock);
}

void CDeviceSet::SetEegRecordingFile(std::string path) {
  std::lock_guard lock(optionMutex_);
  eegRecordingFile_ = std::move(path);
}

void CDeviceSet::SetVirtualPatientOption(std::optional<std::string> option) {
  std::lock_guard lock(optionMutex_);
  virtualPatientOption_ = std::move(option);
  if (virtualPatientOption_ && virtualPatientOption_->empty()) {
    virtualPatientOption_.reset();
  }
}

void CDeviceSet::SetScenarioEvents(std::vector<ScenarioEvent> events) {
  std::lock_guard lock(optionMutex_);
  scenarioEvents_ = std::move(events);
}

int CDeviceSet::OpenMonitorPort(CMonitorDriver& monitor, std::string_view name, std::int32_t port,
                                long baud, int parity, bool rtsCts) {
  monitor.SetBaseFileName(host_.GetBaseFileName());
  monitor.SetFileWriter(&fileWriter_, &clock_);
  monitor.OpenPortByNumber(port, baud, parity, kDataBits, platform::kStopBitsOne, rtsCts ? 1 : 0);
  if (monitor.IsOpen() || port == CSerialPort::kPortOff) {
    return 0;
  }
  const std::string question = std::string(name) + " on " + PortName(port) +
                               " cannot be used: its port could not be opened. Go on without "
                               "it? (No ends the session start.)";
  bool goOn = false;
  if (host_.AskYesNo(PromptId::kMonitorPortUnusable, question, goOn) == prompt_result::kStopped) {
    return kAborted;
  }
  if (!goOn) {
    return kDeclined;
  }
  char line[160];
  std::snprintf(line, sizeof line, "%s on %s not opened; the session goes on without it.\n",
                std::string(name).c_str(), PortName(port).c_str());
  host_.WriteErrorText(line);
  return 0;
}

// A start the user declined at the anaesthesia or the analgesia-index monitor is abandoned
// there; the connection of the monitors that follow is not tried.
int CDeviceSet::ConnectMonitors(const settings::SessionConfiguration& configuration) {
  int result = ConnectAnaesthesiaMonitor(configuration.devices);
  if (result == 0) {
    result = ConnectAnalgesiaMonitor(configuration.devices);
  }
  return result;
}

int CDeviceSet::ConnectAnaesthesiaMonitor(const settings::DeviceConfiguration& d) {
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
  return datex_.Connect(session_) == CMonitorDriver::kConnectStopped ? kAborted : 0;
}

int CDeviceSet::ConnectAnalgesiaMonitor(const settings::DeviceConfiguration& d) {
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
  return anemon->Connect(session_) == CMonitorDriver::kConnectStopped ? kAborted : 0;
}

int CDeviceSet::ConnectEegMonitor(const settings::SessionConfiguration& configuration) {
  if (IsVirtualPatientRequested()) {
    return ConnectSimulatedPatient(configuration);
  }
  const settings::DeviceConfiguration& d = configuration.devices;
  std::unique_ptr<CEegMonitor> eeg = monitorFactory_.CreateEegMonitor(d, lines_, &ui_, clock_);
  if (!eeg) {
    return 0;
  }
  const bool a2000 = d.eegType == settings::device_codes::kEegAspectA2000;
  const bool fileReplay = !d.eegDeviceSwitch && a2000;
  if (fileReplay) {
    eeg->SetBaseFileName(host_.GetBaseFileName());
    eeg->SetFileWriter(&fileWriter_, &clock_);
    if (auto* file = dynamic_cast<CAspectA2000File*>(eeg.get())) {
      std::lock_guard lock(optionMutex_);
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
    const int connected = eeg->Connect(session_);
    if (connected != CMonitorDriver::kConnected) {
      return connected;
    }
  }
  MakeEegMonitorCurrent(std::move(eeg));
  return 0;
}

void CDeviceSet::MakeEegMonitorCurrent(std::unique_ptr<CEegMonitor> eeg) {
  eeg_.store(eeg.get());
  retiredEegs_.push_back(std::move(eeg));
}

// Every monitor is asked in every turn, in the order anaesthesia, EEG, analgesia index, so that
// one with new values never keeps the others from reading their lines.
bool CDeviceSet::Poll(std::int32_t now) {
  GetPump().KeepPumping(now);
  bool fresh = datex_.CheckForData(true, now) == CMonitorDriver::kNewValues;
  if (CEegMonitor* eeg = eeg_.load()) {
    fresh = eeg->CheckForData(true, now) == CMonitorDriver::kNewValues || fresh;
  }
  return anemon_.load()->CheckForData(true, now) == CMonitorDriver::kNewValues || fresh;
}

void CDeviceSet::WriteDataLines(std::int32_t now) {
  if (CEegMonitor* eeg = eeg_.load()) {
    eeg->WriteDataLine(now);
  }
  datex_.WriteDataLine(now);
  anemon_.load()->WriteDataLine(now);
}

SampledMonitors CDeviceSet::SampleMonitors(SampleRecord& record) {
  const std::uint32_t mode = host_.GetSystemMode();
  SampledMonitors sampled;
  MonitorReadings sample;
  CEegMonitor* eeg = eeg_.load();
  if (eeg != nullptr && TakeEegSample(mode, *eeg, MonitorReadings{}, sample)) {
    record[SampleRecord::kBis] = MeasuredOrNone(sample.bis);
    record[SampleRecord::kSef] = MeasuredOrNone(sample.sef_Hz);
    record[SampleRecord::kMef] = MeasuredOrNone(sample.mef_Hz);
    record[SampleRecord::kEmg] = MeasuredOrNone(sample.emg_dB);
    sampled.eeg = true;
  }
  if (TakeAnaesthesiaSample(mode, datex_, MonitorReadings{}, sample)) {
    record[SampleRecord::kNibpMean] = MeasuredOrNone(sample.nibpMean_mmHg);
    record[SampleRecord::kNibpDiastolic] = MeasuredOrNone(sample.nibpDiastolic_mmHg);
    record[SampleRecord::kNibpSystolic] = MeasuredOrNone(sample.nibpSystolic_mmHg);
    sampled.anaesthesia = true;
  }
  if (TakeAnemonSample(mode, *anemon_.load(), MonitorReadings{}, sample)) {
    record[SampleRecord::kAnalgesiaTrend] = sample.analgesiaTrend;
    record[SampleRecord::kAnalgesiaIndex] = sample.analgesiaIndex;
    sampled.analgesia = true;
  }
  return sampled;
}

void CDeviceSet::FillMonitorLineValues(SessionLineValues& values) {
  const std::uint32_t mode = host_.GetSystemMode();
  const MonitorReadings recorded = RecordedReadings(host_.GetReplayedValues());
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

std::int16_t CDeviceSet::GetMonitorStatus(std::size_t device, std::string& text) {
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
void CDeviceSet::ResetMonitors() {
  eeg_.store(defaultEeg_.get());
  simulatedPatient_.store(nullptr);
  retiredEegs_.clear();
  datex_.Reset();
  auto anemon = std::make_unique<CAnemonMonitor>(lines_, &ui_, clock_);
  anemon_.store(anemon.get());
  anemonMonitors_.clear();
  anemonMonitors_.push_back(std::move(anemon));
}

// The simulated patient of a Simulation session: in place of the configured EEG monitor, a
// patient that receives what the session's pump delivers and answers as an A-2000 would.
bool CDeviceSet::IsVirtualPatientRequested() const {
  std::lock_guard lock(optionMutex_);
  return virtualPatientOption_.has_value() && host_.GetRequestedMode() == system_mode::kSimulation;
}

// At the EEG step the session's model has not been set up yet: the patient is described from
// the configuration.
int CDeviceSet::ConnectSimulatedPatient(const settings::SessionConfiguration& c) {
  std::string option;
  std::vector<ScenarioEvent> events;
  {
    std::lock_guard lock(optionMutex_);
    option = virtualPatientOption_.value_or(std::string(virtual_patient_file::kDefaultOption));
    events = scenarioEvents_;
  }
  auto described = std::make_unique<CPkModel>();
  described->drug = c.drugIndex;
  described->pkSet = c.setIndex;
  described->weight = static_cast<float>(c.weightKg);
  described->height = static_cast<float>(c.heightCm);
  described->age = static_cast<float>(c.ageYears);
  described->female = c.gender != 0 ? 1 : 0;
  described->heartFailure = c.heartFailure ? 1 : 0;
  VirtualPatient patient;
  std::string problem;
  if (virtual_patient_file::ForOption(option, *described, patient, problem) !=
      virtual_patient_file::kRead) {
    platform::ShowWarning(ui_, problem);
    return CPkModel::kUnusable;
  }
  auto eeg = std::make_unique<CSimulatedPatientEeg>(patient, pumpVolume_, &ui_, clock_, events);
  eeg->SetBaseFileName(host_.GetBaseFileName());
  eeg->SetFileWriter(&fileWriter_, &clock_);
  const int connected = eeg->Connect(session_);
  if (connected != CMonitorDriver::kConnected) {
    return connected;
  }
  simulatedPatient_.store(eeg.get());
  MakeEegMonitorCurrent(std::move(eeg));
  return 0;
}

int CDeviceSet::ConnectPump(const settings::DeviceConfiguration& d) {
  pumpType_.store(d.pumpType);
  syringeType_.store(d.syringeType);
  PumpConstruction construction;
  construction.lines = lines_;
  construction.ui = &ui_;
  construction.session = &session_;
  construction.model = &model_;
  construction.port = d.pumpPort;
  construction.parity = d.pumpParity;
  construction.rtsCts = d.pumpRtsCts ? 1 : 0;
  construction.pumpId = d.pumpId;
  construction.syringeType = d.syringeType;
  construction.asciiComms = d.alarisAsciiComms ? 1 : 0;
  construction.freseniusLink = &freseniusLink_;
  std::unique_ptr<CPumpDriver> pump = CreatePumpDriver(d.pumpType, construction);
  if (pump == nullptr) {
    platform::ShowWarning(ui_, PumpDriverMissingText(d.pumpType));
    return CPkModel::kUnusable;
  }
  const int connected = pump->ConnectPump(session_, model_);
  if (connected != CPumpDriver::kDone) {
    // The new driver was never current, so nobody else holds it.
    return connected;
  }
  // A pump of an earlier, abandoned start may still be read by the view: it is kept until the
  // session is reset.
  currentPump_.store(pump.get());
  retiredPumps_.push_back(std::move(pump));
  return 0;
}

// Only while no worker thread runs. The default pump becomes current before the configured
// ones go.
void CDeviceSet::ResetPumps() {
  currentPump_.store(&defaultPump_);
  retiredPumps_.clear();
  freseniusLink_.reset();
  defaultPump_.ConnectQuietly(session_, model_);
  pumpType_.store(0);
  syringeType_.store(0);
}
