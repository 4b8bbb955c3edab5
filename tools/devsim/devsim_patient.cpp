#include "devsim/devsim_patient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace devsim {

CDevsimPatient::CDevsimPatient(const VirtualPatient& patient,
                               const std::vector<ScenarioEvent>& events,
                               double syringeConcentration)
    : model_(patient), syringeConcentration_(syringeConcentration) {
  for (const ScenarioEvent& event : events) {
    model_.AddEvent(event);
  }
}

bool CDevsimPatient::SetUp(std::string& error) {
  std::string problem;
  if (model_.SetUp(problem) != CPatientModel::kReady) {
    error = "the virtual patient cannot be simulated: " + problem;
    return false;
  }
  model_.SetSyringeConcentration(syringeConcentration_);
  model_.Start(0);
  return true;
}

void CDevsimPatient::Advance(std::int64_t time_ms, double deliveredTotal_ml) {
  const auto second = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(time_ms / 1000, 0, scenario_file::kLatestSecond));
  if (second <= model_.Now()) {
    return;
  }
  // A total that went back (a pump that restarted) gave nothing in between.
  const double given_ml =
      std::isfinite(deliveredTotal_ml) ? std::max(deliveredTotal_ml - delivered_ml_, 0.0) : 0.0;
  if (std::isfinite(deliveredTotal_ml)) {
    delivered_ml_ = deliveredTotal_ml;
  }
  model_.AdvanceTo(second, given_ml);
  if (trace_ != nullptr) {
    char line[128];
    std::snprintf(line, sizeof line, "%d %.4f %.4f %.1f %.4f\n", model_.Now(),
                  model_.PlasmaConcentration(), model_.EffectSiteConcentration(),
                  model_.Readings().bis, delivered_ml_);
    *trace_ << line << std::flush;
  }
}

std::optional<double> CDevsimPatient::Value(std::string_view name) const {
  const PatientReadings& r = model_.Readings();
  const bool eeg = r.eegSignal;
  if (name == "bis") {
    return eeg ? r.bis : 0.0;
  }
  if (name == "sef") {
    return eeg ? r.sef_Hz : 0.0;
  }
  if (name == "mef") {
    return eeg ? r.sef_Hz * kMedianPerEdge : 0.0;
  }
  if (name == "emg") {
    return eeg ? r.emg_dB : 0.0;
  }
  if (name == "sr") {
    return eeg ? r.suppression_percent : 0.0;
  }
  if (name == "sqi") {
    return r.sqi_percent;
  }
  if (name == "hr") {
    return r.heartRate_per_min;
  }
  if (name == "nibp_sys") {
    return r.systolic_mmHg;
  }
  if (name == "nibp_mean") {
    return r.mean_mmHg;
  }
  if (name == "nibp_dia") {
    return r.diastolic_mmHg;
  }
  if (name == "spo2") {
    return r.spo2_percent;
  }
  if (name == "etco2") {
    return r.etco2_percent;
  }
  if (name == "index" || name == "trend") {
    return r.analgesiaIndex;
  }
  return std::nullopt;
}

}  // namespace devsim
