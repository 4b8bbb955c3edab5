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

// The control interval the patient's model tabulates its effect-site response for.
constexpr std::int16_t kModelInterval_s = 10;
// A value with an SQI at or below this raises status 37, as the A-2000 does.
constexpr float kLowSqi_percent = 15.0f;
// While the session clock stands, values still come after one update period and this much.
constexpr std::uint32_t kStandingClockGrace_ms = 1000;

// SQI during a dip, and how many values a dip lasts.
constexpr double kSqiDipLowest_percent = 5.0;
constexpr double kSqiDipRange_percent = 45.0;
constexpr int kLongestDipValues = 3;
constexpr double kSqiJitter_percent = 2.0;
// SEF and EMG noise (Hz, dB) per unit of BIS noise.
constexpr double kSpectralNoiseShare = 0.2;

constexpr double kHighestSef_Hz = 30.0;
constexpr double kHighestEmg_dB = 100.0;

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

float Bounded(double value, double highest) {
  return static_cast<float>(std::clamp(value, 0.0, highest));
}

}  // namespace

CSimulatedPatientEeg::CSimulatedPatientEeg(const VirtualPatient& patient,
                                           InfusedVolumeSource& delivery,
                                           platform::UserInterface* ui, platform::Clock& clock)
    : CEegMonitor(nullptr, ui, clock),
      patient_(patient),
      delivery_(delivery),
      noise_(patient.seed) {}

int CSimulatedPatientEeg::Connect(SessionInterface& session) {
  SetSession(session);
  if (GetMonitorStatus() != MonitorStatus::kSetupError) {
    return kConnected;
  }
  std::string problem = patient_.Problem();
  if (problem.empty() && SetUpModel() < 0) {
    problem = model_.UnusableReason();
  }
  if (!problem.empty()) {
    platform::UserInterface* ui = session.GetUserInterface();
    if (ui != nullptr) {
      platform::ShowWarning(*ui, std::string(kUnusableMessage) + problem);
    }
    return kUnusable;
  }
  OpenLogFiles(kLogFiles);
  WriteFileHead();
  state_ = PkState{};
  started_ = false;
  volumeInfused_ml_ = 0.0;
  hasValues_.store(false);
  SetRevisionIndex(kDeclaredRevisionIndex);
  RevisionKnownEvent().Set();
  StampAllTimes();
  SetMonitorStatus(MonitorStatus::kOk);
  return kConnected;
}

int CSimulatedPatientEeg::SetUpModel() {
  model_.SetPatient("virtual patient", patient_.height_cm, patient_.female, patient_.age_years,
                    patient_.weight_kg, patient_.heartFailure, patient_.drug, patient_.pkSet,
                    kModelInterval_s, 0.0f);
  if (patient_.ke0_per_min > 0.0) {
    model_.ke0_per_min = patient_.ke0_per_min;
    model_.timeToPeak_min = 0.0;
    model_.hasEffectSite = 1;
  } else if (patient_.timeToPeak_min > 0.0) {
    model_.timeToPeak_min = patient_.timeToPeak_min;
    model_.hasEffectSite = 1;
  } else if (model_.hasEffectSite == 0) {
    model_.ke0_per_min = VirtualPatient::kFallbackKe0_per_min;
    model_.timeToPeak_min = 0.0;
    model_.hasEffectSite = 1;
  }
  return model_.Initialize("", "");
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
  if (!started_ || now < patientTime_) {
    // The first look at the patient, or a session clock that started again: nothing has run
    // yet. Volume infused before is given with the next second that passes.
    started_ = true;
    patientTime_ = now;
    return;
  }
  if (now == patientTime_) {
    return;
  }
  const double volume_ml = delivery_.GetVolumeInfused_ml(now);
  double delivered_ml = 0.0;
  if (std::isfinite(volume_ml)) {
    // A count that went back started again; the patient got nothing in between.
    delivered_ml = std::max(volume_ml - volumeInfused_ml_, 0.0);
    volumeInfused_ml_ = volume_ml;
  }
  const double concentration = delivery_.GetSyringeConcentration();
  if (std::isfinite(concentration) && concentration > 0.0) {
    model_.infusateConcentration = concentration;
  }
  const std::int64_t elapsed = static_cast<std::int64_t>(now) - patientTime_;
  model_.Advance(delivered_ml, state_,
                 static_cast<std::int32_t>(
                     std::min<std::int64_t>(elapsed, std::numeric_limits<std::int32_t>::max())),
                 1);
  patientTime_ = now;
  plasma_.store(state_.PlasmaConcentration());
  effectSite_.store(state_.EffectConcentration());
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
  const double ce = std::max(state_.EffectConcentration(), 0.0);
  const double effect = patient_.DrugEffect(ce);
  const double sigma = patient_.noise;
  const double spectralSigma = sigma * kSpectralNoiseShare;
  EegValues values;
  double bis = patient_.Bis(ce);
  double sef = VirtualPatient::Sef_Hz(effect);
  double emg = VirtualPatient::Emg_dB(effect);
  if (sigma > 0.0) {
    bis += sigma * noise_.Normal();
    sef += spectralSigma * noise_.Normal();
    emg += spectralSigma * noise_.Normal();
  }
  values.bis = Bounded(bis, 100.0);
  values.sef_Hz = Bounded(sef, kHighestSef_Hz);
  values.suppressionRatio_percent =
      static_cast<float>(VirtualPatient::SuppressionRatio(values.bis));
  values.sqi_percent = NextSqi();
  StoreEegValues(values);
  emg_dB_.store(Bounded(emg, kHighestEmg_dB));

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

float CSimulatedPatientEeg::NextSqi() {
  if (sqiDipValuesLeft_ > 0) {
    --sqiDipValuesLeft_;
    return sqiDip_percent_;
  }
  const double dipChance = patient_.sqiDipsPerHour * patient_.updatePeriod_s / 3600.0;
  if (dipChance > 0.0 && noise_.Uniform() < dipChance) {
    sqiDip_percent_ =
        static_cast<float>(kSqiDipLowest_percent + kSqiDipRange_percent * noise_.Uniform());
    sqiDipValuesLeft_ = static_cast<int>(noise_.Uniform() * kLongestDipValues);
    return sqiDip_percent_;
  }
  if (patient_.noise > 0.0) {
    return Bounded(kGoodSqi_percent + kSqiJitter_percent * noise_.Normal(), 100.0);
  }
  return kGoodSqi_percent;
}

void CSimulatedPatientEeg::WriteDataLine(std::int32_t now) {
  const EegValues values = StoredEegValues();
  const float emg = emg_dB_.load();
  std::string line = HeaderFields();
  line += ChannelBlock(values, emg);
  line += ChannelBlock(EegValues{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
  line += ChannelBlock(EegValues{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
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
