#include "devices/monitors/datex_as3.h"

#include <vector>

#include "devices/session_interface.h"
#include "platform/prompt_codes.h"
#include "platform/system_mode.h"

namespace {

constexpr MonitorLogFiles kLogFiles = {datex_as3::kDataExtension, datex_as3::kDumpExtension,
                                       datex_as3::kDataTitleFormat, datex_as3::kDumpTitleFormat};

// How many received bytes one call works through at most, so that a line that never stops
// sending garbage cannot hold the worker loop.
constexpr std::size_t kReceiveWorkLimit = 2 * CMonitorDriver::kReceiveBufferSize;

}  // namespace

CDatexAS3::CDatexAS3(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                     platform::Clock& clock)
    : CMonitorDriver(lines, ui, clock), lastRequestTime_(TickNow()) {}

int CDatexAS3::Connect(SessionInterface& session) {
  SetSession(session);
  if (!IsReadyToConnect()) {
    return kNotConnected;
  }
  if (!AcknowledgeWarning(session)) {
    return kConnectStopped;
  }
  OpenDataFiles();
  PurgeInput();
  PurgeOutput();
  ClearLineErrors();
  SendRequest();
  StampAllTimes();
  EmptyReceiveBuffer();
  nibpMeasuring_.store(false);
  revisionTextShown_ = false;
  SetMonitorStatus(MonitorStatus::kOk);
  return kConnected;
}

void CDatexAS3::Reset() {
  ClosePort();
  DataFile().Close();
  DumpFile().Close();
  EmptyReceiveBuffer();
  TakeNewData();
  for (std::atomic<float>* value :
       {&heartRate_, &nibpSystolic_, &nibpDiastolic_, &nibpMean_, &spo2_, &endTidalCo2_}) {
    value->store(0.0f);
  }
  nibpMeasuring_.store(false);
  interfaceLevel_.store(kNoLevel);
  latest_.fill(0);
  revisionTextShown_ = false;
  SetMonitorStatus(MonitorStatus::kSetupError);
  StampAllTimes();
  lastRequestTime_ = TickNow();
}

bool CDatexAS3::AcknowledgeWarning(SessionInterface& session) {
  if (session.SetUserString(PromptId::kMonitorConnectionWarning, kWarningText,
                            prompt_type::kMessageOk, true, true) == prompt_result::kStopped) {
    return false;
  }
  session.ReleaseUserString();
  return true;
}

void CDatexAS3::OpenDataFiles() {
  OpenLogFiles(kLogFiles);
  DataFile().WriteLine(datex_as3::kRemarkLine);
  DataFile().WriteLine(datex_as3::kColumnLine);
  DataFile().WriteLine(datex_as3::kUnitLine);
}

// A request that does not leave the port completely is reported as "No transmission" (a
// missing cable with RTS/CTS on holds every byte back); the next complete one clears it.
void CDatexAS3::SendRequest() {
  const std::vector<std::uint8_t> frame =
      datex_as3::BuildRequestFrame(datex_as3::RequestTime(GetClock().LocalNow()));
  if (WriteBytes(frame.data(), frame.size()) == frame.size()) {
    ClearErrorBelow(SerialError::kInvalidPort);
  } else {
    RaiseError(SerialError::kNoTransmission);
  }
  lastRequestTime_ = TickNow();
}

std::uint16_t CDatexAS3::CheckForData(bool checkTimeouts, std::int32_t) {
  if (GetMonitorStatus() == MonitorStatus::kSetupError || !IsOpen()) {
    return kNotSetUp;
  }
  const std::uint16_t result = ReceiveRecord();
  if (checkTimeouts) {
    if (HasElapsed(lastRequestTime_, kRequestInterval_ms)) {
      SendRequest();
    }
    if (HasElapsed(GetLastValidMessageTime(), kSilence_ms)) {
      RaiseMonitorStatus(MonitorStatus::kNoStringReceived);
    }
  }
  return result;
}

// One record at most: a monitor that sent two records at once gives two calls, two results.
std::uint16_t CDatexAS3::ReceiveRecord() {
  ReceiveFromPort();
  std::size_t worked = 0;
  while (worked < kReceiveWorkLimit) {
    worked += DiscardBeforeFrameStart();
    const std::span<const std::uint8_t> held = HeldBytes();
    if (held.empty()) {
      break;
    }
    const FrameScan scan = datex_as3::ScanFrame(held);
    if (scan.verdict == FrameVerdict::kNeedMore) {
      // A frame that stopped arriving is given up a second after its last byte.
      if (!HasElapsed(GetLastByteTime(), kStuckBytes_ms)) {
        break;
      }
    } else if (scan.verdict == FrameVerdict::kInvalid) {
      RaiseMonitorStatus(MonitorStatus::kReceiveError);
    } else {
      std::uint16_t result = kNothingStored;
      if (AcceptRecord(held.first(scan.length), result)) {
        // The closing flag stays: it may open the next frame.
        ConsumeBytes(scan.length);
        return result;
      }
    }
    // Drop the opening flag; the search moves on to the next one.
    ConsumeBytes(1);
    ++worked;
    ReceiveFromPort();
  }
  return kNothingStored;
}

std::size_t CDatexAS3::DiscardBeforeFrameStart() {
  const std::size_t start = datex_as3::FrameStart(HeldBytes());
  ConsumeBytes(start);
  return start;
}

bool CDatexAS3::AcceptRecord(std::span<const std::uint8_t> frame, std::uint16_t& result) {
  const std::size_t length = datex_as3::UnescapeFrame(frame, record_);
  const std::span<const std::uint8_t> record(record_.data(), length);
  const int level = datex_as3::InterfaceLevel(record);
  interfaceLevel_.store(level);
  if (!datex_as3::IsSupportedLevel(level)) {
    ShowRevisionText();
    RaiseMonitorStatus(MonitorStatus::kReceiveError);
    return false;
  }
  datex_as3::PhysiologicalSubrecord found{};
  const datex_as3::SubrecordSearch search = datex_as3::FindPhysiological(record, found);
  if (search == datex_as3::SubrecordSearch::kBeyondRecord) {
    RaiseMonitorStatus(MonitorStatus::kReceiveError);
    return false;
  }
  revisionTextShown_ = false;
  StampLastValidMessageTime();
  SetMonitorStatus(MonitorStatus::kOk);
  // Artefacts until the four groups prove valid.
  RaiseMonitorStatus(MonitorStatus::kTooManyArtefacts);
  if (search == datex_as3::SubrecordSearch::kFound) {
    latest_ = found;
    result = StoreVitalSigns();
  }
  return true;
}

// Shown without waiting; a prompt channel that stays busy for 150 ms defers it to the next
// refused record, and once shown it is not repeated every second.
void CDatexAS3::ShowRevisionText() {
  SessionInterface* session = GetSession();
  if (revisionTextShown_ || session == nullptr) {
    return;
  }
  revisionTextShown_ =
      session->SetUserString(PromptId::kMonitorRevision, kRevisionText,
                             prompt_type::kInformationLine, false, false) == prompt_result::kShown;
}

std::uint16_t CDatexAS3::StoreVitalSigns() {
  const datex_as3::VitalSigns vitals = datex_as3::ReadVitalSigns(latest_);
  std::uint16_t result = kNewValues;
  if (vitals.ecgValid) {
    heartRate_.store(vitals.heartRate_per_min);
  } else {
    result = kNothingStored;
  }
  if (vitals.nibpValid) {
    nibpSystolic_.store(vitals.nibpSystolic_mmHg);
    nibpDiastolic_.store(vitals.nibpDiastolic_mmHg);
    nibpMean_.store(vitals.nibpMean_mmHg);
    TrackNibpMeasurement(vitals.nibpMeasuring);
  } else {
    result = kNothingStored;
  }
  if (vitals.spo2Valid) {
    spo2_.store(vitals.spo2_percent);
  } else {
    result = kNothingStored;
  }
  if (vitals.co2Valid) {
    endTidalCo2_.store(vitals.endTidalCo2_percent);
  } else {
    result = kNothingStored;
  }
  if (result == kNewValues) {
    StampLastDataTime();
    EndMonitorCondition(MonitorStatus::kTooManyArtefacts);
  }
  return result;
}

// The measuring bit is set while the cuff measures; the first record without it carries the
// new reading, which the data file marks with bit 15 of the NIBP label info.
void CDatexAS3::TrackNibpMeasurement(bool measuring) {
  if (measuring) {
    nibpMeasuring_.store(true);
  } else if (nibpMeasuring_.load()) {
    datex_as3::SetGroupLabel(
        latest_, datex_as3::kNibpGroup,
        datex_as3::GroupLabel(latest_, datex_as3::kNibpGroup) | datex_as3::kNibpNewDataBit);
    nibpMeasuring_.store(false);
    SetNewData(1);
  }
}

void CDatexAS3::WriteDataLine(std::int32_t now) {
  if (!IsDataValid()) {
    return;
  }
  WriteValuesLine(now, datex_as3::FormatDataColumns(latest_, interfaceLevel_.load()) + "\n");
}

bool CDatexAS3::IsDataValid() const {
  return HasFreshConnectedData();
}

float CDatexAS3::WhileValid(const std::atomic<float>& value) const {
  return IsDataValid() ? value.load() : 0.0f;
}

float CDatexAS3::GetHeartRate() const {
  return WhileValid(heartRate_);
}

float CDatexAS3::GetNibpSystolic() const {
  return WhileValid(nibpSystolic_);
}

float CDatexAS3::GetNibpDiastolic() const {
  return WhileValid(nibpDiastolic_);
}

float CDatexAS3::GetNibpMean() const {
  return WhileValid(nibpMean_);
}

float CDatexAS3::GetSpO2() const {
  return WhileValid(spo2_);
}

float CDatexAS3::GetEndTidalCO2() const {
  return WhileValid(endTidalCo2_);
}

NibpValues CDatexAS3::GetMeasuredNibp() const {
  return {nibpSystolic_.load(), nibpDiastolic_.load(), nibpMean_.load()};
}

bool TakeAnaesthesiaSample(std::uint32_t systemMode, CDatexAS3& monitor,
                           const MonitorReadings& recorded, MonitorReadings& sample) {
  if (system_mode::IsReplay(systemMode)) {
    sample.nibpSystolic_mmHg = recorded.nibpSystolic_mmHg;
    sample.nibpDiastolic_mmHg = recorded.nibpDiastolic_mmHg;
    sample.nibpMean_mmHg = recorded.nibpMean_mmHg;
    return true;
  }
  NibpValues nibp;
  const bool taken = monitor.TakeNewData();
  if (taken) {
    nibp = monitor.GetMeasuredNibp();
  }
  sample.nibpSystolic_mmHg = nibp.systolic_mmHg;
  sample.nibpDiastolic_mmHg = nibp.diastolic_mmHg;
  sample.nibpMean_mmHg = nibp.mean_mmHg;
  return taken;
}

void ReadAnaesthesiaValues(std::uint32_t systemMode, const CDatexAS3& monitor,
                           const MonitorReadings& recorded, MonitorReadings& readings) {
  if (system_mode::IsReplay(systemMode)) {
    readings.heartRate_per_min = recorded.heartRate_per_min;
    readings.nibpSystolic_mmHg = recorded.nibpSystolic_mmHg;
    readings.nibpDiastolic_mmHg = recorded.nibpDiastolic_mmHg;
    readings.nibpMean_mmHg = recorded.nibpMean_mmHg;
    readings.spo2_percent = recorded.spo2_percent;
    readings.endTidalCo2_percent = recorded.endTidalCo2_percent;
    return;
  }
  readings.heartRate_per_min = monitor.GetHeartRate();
  readings.nibpSystolic_mmHg = monitor.GetNibpSystolic();
  readings.nibpDiastolic_mmHg = monitor.GetNibpDiastolic();
  readings.nibpMean_mmHg = monitor.GetNibpMean();
  readings.spo2_percent = monitor.GetSpO2();
  readings.endTidalCo2_percent = monitor.GetEndTidalCO2();
}
