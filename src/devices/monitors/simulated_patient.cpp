#include "devices/monitors/simulated_patient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "devices/monitors/monitor_status.h"
#include "devices/session_interface.h"
#include "platform/user_interface.h"

namespace {

// A value with an SQI at or below this raises status 37, as the A-2000 does.
constexpr float kLowSqi_percent = 15.0f;
// While the session clock stands, values still come after one update period and this much.
constexpr std::uint32_t kStandingClockGrace_ms = 1000;

// The A-2000 data file's three column lines, 48 columns each.
constexpr std::size_t kColumns = 48;
constexpr std::array<std::string_view, 18> kHeaderNames = {
    "DSC id",          "DSC legal flag",   "PIC id",       "PIC legal flag", "DSC NumOfChan",
    "TestRes",         "DSC Gain Num",     "DSC Gain Div", "DSC Offset Num", "DSC Offset Div",
    "Imped val",       "Imped test",       "Imped val",    "Imped Test",     "Host Filt Set",
    "Host smooth Set", "Host Spectr mask", "Host Bis Mask"};
constexpr std::array<std::string_view, 18> kHeaderUnits = {
    "Number", "FLAG",     "Number",    "FLAG",      "Number",   "BITFIELD",
    "uV",     "ADC",      "uV",        "ADC",       "Number",   "BITFIELD",
    "Number", "BITFIELD", "BYTEFIELD", "BYTEFIELD", "BITFIELD", "BITFIELD"};
constexpr std::array<std::string_view, 10> kChannelNames = {
    "Burst-sup ratio", "SEF 95",  "BIS-Bits", "BIS",         "BIS Alt",
    "BIS Alt2",        "Tot Pow", "EMG_Low",  "BIS Quality", "ARTIFACT"};
constexpr std::array<std::string_view, 10> kChannelUnits = {
    "%", "Hz", "DEBUG", "", "", "", "dB vs. .01uV rms", "dB vs. .01uV rms", "%", "BITFIELD"};

std::string_view GroupLabel(std::size_t column) {
  if (column >= 11 && column <= 12) {
    return "Ch1";
  }
  if (column >= 13 && column <= 14) {
    return "Ch2";
  }
  if (column >= 19 && column <= 28) {
    return "Ch1";
  }
  if (column >= 29 && column <= 38) {
    return "Ch2";
  }
  if (column >= 39) {
    return "Ch12";
  }
  return "";
}

std::string GroupLine() {
  std::string line = ",";
  for (std::size_t column = 1; column <= kColumns; ++column) {
    line += ",";
    line += GroupLabel(column);
  }
  return line + "\n";
}

template <typename Texts, typename ChannelTexts>
std::string ColumnLine(std::string_view first, const Texts& header, const ChannelTexts& channel) {
  std::string line(first);
  for (std::string_view text : header) {
    line += ",";
    line += text;
  }
  for (int block = 0; block < 3; ++block) {
    for (std::string_view text : channel) {
      line += ",";
      line += text;
    }
  }
  return line + "\n";
}

// One channel block of the data line, "%6.3f,%6.3f,%4X,%6.3f,%6.3f,%6.3f,%6.3f,%6.3f,%6.3f,%8X,".
std::string ChannelBlock(const EegValues& values, float emg_dB) {
  const double bis = values.bis;
  char text[160];
  std::snprintf(text, sizeof text, "%6.3f,%6.3f,%4X,%6.3f,%6.3f,%6.3f,%6.3f,%6.3f,%6.3f,%8X,",
                static_cast<double>(values.suppressionRatio_percent),
                static_cast<double>(values.sef_Hz), 0u, bis, bis, bis, 0.0,
                static_cast<double>(emg_dB), static_cast<double>(values.sqi_percent), 0u);
  return text;
}

// The header fields of the data line (offsets 0-44 of the processed variables), all 0: the
// simulation has no electrodes, gains or host settings.
std::string HeaderFields() {
  char text[160];
  std::snprintf(text, sizeof text,
                ",%d,%2X,%d,%2X,%d,%4X,%d,%d,%d,%d,%d,%4X,%d,%4X,%8X,%8X,%8X,%8X,", 0, 0u, 0, 0u, 0,
                0u, 0, 0, 0, 0, 0, 0u, 0, 0u, 0u, 0u, 0u, 0u);
  return text;
}

}  // namespace

CSimulatedPatientEeg::CSimulatedPatientEeg(const VirtualPatient& patient,
                                           InfusedVolumeSource& delivery,
                                           platform::UserInterface* ui, platform::Clock& clock,
                                           const std::vector<ScenarioEvent>& events)
    : CEegMonitor(nullptr, ui, clock),
      patient_(patient),
      events_(events),
      delivery_(delivery),
      headerFields_(HeaderFields()),
      silentChannel_(ChannelBlock(EegValues{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f)) {}

int CSimulatedPatientEeg::Connect(SessionInterface& session) {
  SetSession(session);
  if (GetMonitorStatus() != MonitorStatus::kSetupError) {
    return kConnected;
  }
  auto model = std::make_unique<CPatientModel>(patient_);
  std::string problem;
  if (model->SetUp(problem) != CPatientModel::kReady) {
    platform::UserInterface* ui = session.GetUserInterface();
    if (ui != nullptr) {
      platform::ShowWarning(*ui, std::string(kUnusableMessage) + problem);
    }
    return kUnusable;
  }
  for (const ScenarioEvent& event : events_) {
    model->AddEvent(event);
  }
  model_ = std::move(model);
  OpenLogFiles(kLogFiles);
  WriteFileHead();
  volumeInfused_ml_ = 0.0;
  hasValues_.store(false);
  SetRevisionIndex(kDeclaredRevisionIndex);
  RevisionKnownEvent().Set();
  StampAllTimes();
  SetMonitorStatus(MonitorStatus::kOk);
  return kConnected;
}

void CSimulatedPatientEeg::WriteFileHead() {
  CDataFile& file = DataFile();
  if (!file.IsOpen()) {
    return;
  }
  file.WriteLine(patient_.Describe());
  file.WriteLine(
      "A2000 revision numbers: System rev. 0.00, Host rev. 0.00, Bis eng. rev. \t\t\t\t0.00, "
      "FPGA rev. 1.07, Boot rev. 0.00, Hardware rev. 0.00, Serial ID S0\n");
  file.WriteLine(GroupLine());
  file.WriteLine(ColumnLine(",Time", kHeaderNames, kChannelNames));
  file.WriteLine(ColumnLine(",Seconds", kHeaderUnits, kChannelUnits));
}

std::uint16_t CSimulatedPatientEeg::CheckForData(bool, std::int32_t now) {
  if (GetMonitorStatus() == MonitorStatus::kSetupError) {
    return kNotSetUp;
  }
  AdvancePatient(now);
  std::uint16_t result = kNothingNew;
  if (IsValueDue(now)) {
    MeasureValues(now);
    result = kNewValues;
  }
  return result;
}

void CSimulatedPatientEeg::AdvancePatient(std::int32_t now) {
  if (!model_->Started() || now < model_->Now()) {
    // The first look at the patient, or a session clock that started again: nothing has run
    // yet. Volume infused before is given with the next second that passes.
    model_->Start(now);
    return;
  }
  if (now == model_->Now()) {
    return;
  }
  const double volume_ml = delivery_.GetVolumeInfused_ml(now);
  double delivered_ml = 0.0;
  if (std::isfinite(volume_ml)) {
    // A count that went back started again; the patient got nothing in between.
    delivered_ml = std::max(volume_ml - volumeInfused_ml_, 0.0);
    volumeInfused_ml_ = volume_ml;
  }
  model_->SetSyringeConcentration(delivery_.GetSyringeConcentration());
  model_->AdvanceTo(now, delivered_ml);
  plasma_.store(model_->PlasmaConcentration());
  effectSite_.store(model_->EffectSiteConcentration());
}

bool CSimulatedPatientEeg::IsValueDue(std::int32_t now) const {
  if (!hasValues_.load() || now < lastValueTime_ ||
      static_cast<std::int64_t>(now) - lastValueTime_ >= patient_.updatePeriod_s) {
    return true;
  }
  const auto standing_ms =
      static_cast<std::uint32_t>(patient_.updatePeriod_s) * 1000u + kStandingClockGrace_ms;
  return HasElapsed(GetLastDataTime(), standing_ms);
}

void CSimulatedPatientEeg::MeasureValues(std::int32_t now) {
  const PatientReadings& readings = model_->Readings();
  EegValues values;
  if (readings.eegSignal) {
    values.bis = static_cast<float>(readings.bis);
    values.sef_Hz = static_cast<float>(readings.sef_Hz);
    values.suppressionRatio_percent = static_cast<float>(readings.suppression_percent);
    emg_dB_.store(static_cast<float>(readings.emg_dB));
  } else {
    emg_dB_.store(0.0f);
  }
  values.sqi_percent = static_cast<float>(readings.sqi_percent);
  StoreEegValues(values);

  SetMonitorStatus(MonitorStatus::kOk);
  if (values.sqi_percent <= kLowSqi_percent) {
    RaiseMonitorStatus(MonitorStatus::kLowSignalQuality);
  }
  lastValueTime_ = now;
  hasValues_.store(true);
  StampLastDataTime();
  SetNewData(1);
  WriteDataLine(now);
}

void CSimulatedPatientEeg::WriteDataLine(std::int32_t now) {
  const EegValues values = StoredEegValues();
  const float emg = emg_dB_.load();
  std::string line = headerFields_;
  line += ChannelBlock(values, emg);
  line += silentChannel_;
  line += silentChannel_;
  WriteValuesLine(now, line);
}

bool CSimulatedPatientEeg::IsDataValid() const {
  return GetMonitorStatus() != MonitorStatus::kSetupError && hasValues_.load() &&
         !HasElapsed(GetLastDataTime(), kDataValidFor_ms);
}

std::int16_t CSimulatedPatientEeg::GetStatus(std::string& text) {
  const std::int16_t code = GetMonitorStatus();
  text = MonitorStatus::Text(code);
  return code;
}

float CSimulatedPatientEeg::GetEMG() const {
  return GatedBySqi(emg_dB_.load());
}

float CSimulatedPatientEeg::GetSQI() const {
  return GatedByValidity(StoredEegValues().sqi_percent);
}
