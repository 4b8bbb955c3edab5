#include "devices/monitors/patient_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The response of one stimulation at its height before the onset and decay shape it.
struct StimulusShape {
  double bis;
  double emg_dB;
  double map_mmHg;
  double hr_per_min;
  double analgesia;
  double onset_s;
  double decay_s;
};
constexpr StimulusShape kIntubation = {15.0, 10.0, 25.0, 20.0, -30.0, 20.0, 180.0};
constexpr StimulusShape kIncision = {8.0, 5.0, 12.0, 8.0, -20.0, 60.0, 600.0};
// A stimulation older than this many decay times is over.
constexpr double kForgottenAfterDecays = 12.0;

constexpr double kArtefactNoiseFactor = 4.0;
constexpr double kArtefactEmg_dB = 15.0;
constexpr double kArtefactSqiLowest = 20.0;
constexpr double kArtefactSqiRange = 25.0;

constexpr double kGoodSqi_percent = 95.0;
constexpr double kSqiJitter_percent = 2.0;
constexpr double kSqiDipLowest_percent = 5.0;
constexpr double kSqiDipRange_percent = 45.0;
constexpr std::int32_t kSqiDipShortest_s = 5;
constexpr std::int32_t kSqiDipSpread_s = 10;

// SEF and EMG noise (Hz, dB) per unit of raw BIS noise.
constexpr double kSpectralNoiseShare = 0.05;
constexpr double kHighestSef_Hz = 30.0;
constexpr double kHighestEmg_dB = 100.0;

// Noise of the circulation and gases while the patient is noisy at all.
constexpr double kHeartRateNoise = 1.0;
constexpr double kNibpNoise_mmHg = 2.0;
constexpr double kSpo2Noise = 0.3;
constexpr double kEtco2Noise = 0.1;
constexpr double kAnalgesiaNoise = 3.0;
constexpr double kLowestPressure_mmHg = 20.0;

double Bounded(double value, double lowest, double highest) {
  return std::clamp(value, lowest, highest);
}

double ShapeFactor(const StimulusShape& shape, double since_s) {
  return (1.0 - std::exp(-since_s / shape.onset_s)) * std::exp(-since_s / shape.decay_s);
}

}  // namespace

CPatientModel::CPatientModel(const VirtualPatient& patient)
    : patient_(patient), noise_(patient.seed) {}

int CPatientModel::SetUp(std::string& problem) {
  problem = patient_.Problem();
  if (!problem.empty()) {
    return kUnusable;
  }
  model_.SetPatient("virtual patient", patient_.height_cm, patient_.female, patient_.age_years,
                    patient_.weight_kg, patient_.heartFailure, patient_.drug, patient_.pkSet,
                    kModelInterval_s, 0.0f);
  ApplyKineticFactors();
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
  if (model_.Initialize("", "") < 0) {
    problem = model_.UnusableReason();
    return kUnusable;
  }
  return kReady;
}

// The individual's volumes and clearances are the set's for the covariates times the factors;
// as rate constants: V1' = fV1 V1, k10' = CL'/V1' = (fCL/fV1) k10, k12' = Q2'/V1' = (fQ2/fV1)
// k12 and k21' = Q2'/V2' = (fQ2/fV2) k21, and so on for the slow compartment.
void CPatientModel::ApplyKineticFactors() {
  const auto& f = patient_.pkFactors;
  enum { kV1, kV2, kV3, kCl, kQ2, kQ3 };
  model_.Vc *= f[kV1];
  model_.k10_per_min *= f[kCl] / f[kV1];
  model_.k12_per_min *= f[kQ2] / f[kV1];
  model_.k21_per_min *= f[kQ2] / f[kV2];
  model_.k13_per_min *= f[kQ3] / f[kV1];
  model_.k31_per_min *= f[kQ3] / f[kV3];
}

void CPatientModel::AddEvent(const ScenarioEvent& event) {
  if (scenario_file::IsPatientEvent(event.kind)) {
    events_.push_back(event);
  }
}

void CPatientModel::SetSyringeConcentration(double concentration) {
  if (std::isfinite(concentration) && concentration > 0.0) {
    model_.infusateConcentration = concentration;
  }
}

void CPatientModel::Start(std::int32_t now) {
  state_ = PkState{};
  window_.clear();
  windowSum_ = 0.0;
  started_ = true;
  now_ = now;
  start_ = now;
  readings_ = PatientReadings{};
  MeasureSecond(now);
}

void CPatientModel::AdvanceTo(std::int32_t now, double delivered_ml) {
  if (!started_ || now < now_) {
    Start(now);
    return;
  }
  if (now == now_) {
    return;
  }
  const std::int64_t elapsed = static_cast<std::int64_t>(now) - now_;
  const double volume_ml = std::isfinite(delivered_ml) ? std::max(delivered_ml, 0.0) : 0.0;
  model_.Advance(volume_ml, state_,
                 static_cast<std::int32_t>(
                     std::min<std::int64_t>(elapsed, std::numeric_limits<std::int32_t>::max())),
                 1);
  // The concentrations are those of the last second; a long step takes only its last seconds
  // through the monitor.
  const std::int64_t first = std::max<std::int64_t>(now_ + 1, now - kLongestCatchUp_s + 1);
  for (std::int64_t second = first; second <= now; ++second) {
    MeasureSecond(static_cast<std::int32_t>(second));
  }
  now_ = now;
}

CPatientModel::Response CPatientModel::StimulationAt(std::int32_t second) const {
  Response response;
  for (const ScenarioEvent& event : events_) {
    const bool intubation = event.kind == ScenarioEventKind::kIntubation;
    if ((!intubation && event.kind != ScenarioEventKind::kIncision) || second < event.second) {
      continue;
    }
    const StimulusShape& shape = intubation ? kIntubation : kIncision;
    const double since_s = second - event.second;
    if (since_s > kForgottenAfterDecays * shape.decay_s) {
      continue;
    }
    const double factor = ShapeFactor(shape, since_s);
    response.bis += shape.bis * factor;
    response.emg_dB += shape.emg_dB * factor;
    response.map_mmHg += shape.map_mmHg * factor;
    response.hr_per_min += shape.hr_per_min * factor;
    response.analgesia += shape.analgesia * factor;
  }
  return response;
}

bool CPatientModel::Within(ScenarioEventKind kind, std::int32_t second) const {
  return std::any_of(events_.begin(), events_.end(), [&](const ScenarioEvent& event) {
    return event.kind == kind && second >= event.second && second < event.second + event.value;
  });
}

double CPatientModel::Noise(double sigma) {
  const double draw = noise_.Normal();
  return patient_.noise > 0.0 ? sigma * draw : 0.0;
}

void CPatientModel::MeasureSecond(std::int32_t second) {
  const double effect = patient_.DrugEffect(std::max(state_.EffectConcentration(), 0.0));
  const Response stimulation = StimulationAt(second);
  MeasureEeg(second, effect, stimulation);
  MeasureCirculation(second, effect, stimulation);
}

void CPatientModel::MeasureEeg(std::int32_t second, double effect, const Response& stimulation) {
  const bool artefact = Within(ScenarioEventKind::kArtefact, second);
  const double sigma = patient_.noise * (artefact ? kArtefactNoiseFactor : 1.0);
  const double raw = patient_.e0 - patient_.emax * effect + stimulation.bis + Noise(sigma);
  const double sef = VirtualPatient::Sef_Hz(effect) + Noise(sigma * kSpectralNoiseShare);
  const double emg = VirtualPatient::Emg_dB(effect) + stimulation.emg_dB +
                     (artefact ? kArtefactEmg_dB : 0.0) + Noise(sigma * kSpectralNoiseShare);
  const double sqi = NextSqi(artefact);
  if (Within(ScenarioEventKind::kSignalLoss, second)) {
    window_.clear();
    windowSum_ = 0.0;
    readings_.eegSignal = false;
    readings_.sqi_percent = 0.0;
    return;
  }
  window_.push_back(raw);
  windowSum_ += raw;
  while (window_.size() > static_cast<std::size_t>(patient_.smoothing_s)) {
    windowSum_ -= window_.front();
    window_.pop_front();
  }
  readings_.eegSignal = true;
  readings_.bis = Bounded(windowSum_ / static_cast<double>(window_.size()), 0.0, 100.0);
  readings_.sef_Hz = Bounded(sef, 0.0, kHighestSef_Hz);
  readings_.emg_dB = Bounded(emg, 0.0, kHighestEmg_dB);
  readings_.suppression_percent = VirtualPatient::SuppressionRatio(readings_.bis);
  readings_.sqi_percent = sqi;
}

double CPatientModel::NextSqi(bool artefact) {
  const double jitter = Noise(kSqiJitter_percent);
  const double dipDraw = noise_.Uniform();
  const double depthDraw = noise_.Uniform();
  const double lengthDraw = noise_.Uniform();
  if (artefact) {
    return kArtefactSqiLowest + kArtefactSqiRange * depthDraw;
  }
  if (sqiDipSecondsLeft_ > 0) {
    --sqiDipSecondsLeft_;
    return sqiDip_percent_;
  }
  if (dipDraw < patient_.sqiDipsPerHour / 3600.0) {
    sqiDip_percent_ = kSqiDipLowest_percent + kSqiDipRange_percent * depthDraw;
    sqiDipSecondsLeft_ =
        kSqiDipShortest_s - 1 + static_cast<std::int32_t>(lengthDraw * (kSqiDipSpread_s + 1));
    return sqiDip_percent_;
  }
  return Bounded(kGoodSqi_percent + jitter, 0.0, 100.0);
}

void CPatientModel::MeasureCirculation(std::int32_t second, double effect,
                                       const Response& stimulation) {
  const double map = patient_.map0_mmHg - VirtualPatient::kMapDrop_mmHg * effect +
                     stimulation.map_mmHg + Noise(kNibpNoise_mmHg);
  readings_.heartRate_per_min =
      Bounded(patient_.hr0_per_min - VirtualPatient::kHeartRateDrop_per_min * effect +
                  stimulation.hr_per_min + Noise(kHeartRateNoise),
              0.0, 300.0);
  readings_.spo2_percent = Bounded(patient_.spo2_percent + Noise(kSpo2Noise), 0.0, 100.0);
  readings_.etco2_percent = Bounded(patient_.etco2_percent + Noise(kEtco2Noise), 0.0, 20.0);
  readings_.analgesiaIndex =
      Bounded(patient_.analgesiaIndex + stimulation.analgesia + Noise(kAnalgesiaNoise), 0.0, 100.0);
  if ((second - start_) % patient_.nibpCycle_s == 0) {
    const double mean = std::max(map, kLowestPressure_mmHg);
    readings_.mean_mmHg = mean;
    readings_.systolic_mmHg = mean + patient_.pulsePressure_mmHg * 2.0 / 3.0;
    readings_.diastolic_mmHg = std::max(mean - patient_.pulsePressure_mmHg / 3.0, 0.0);
    readings_.nibpSecond = second;
  }
}
