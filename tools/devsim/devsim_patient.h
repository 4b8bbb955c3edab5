// The virtual patient of peloran-devsim: one CPatientModel that every emulated pump feeds and
// every emulated monitor shows. Each tick of the server brings the patient to the whole second
// of patient time (counted from when the first line was opened) with the volume the pumps
// delivered since the last one, at the syringe's concentration; the monitors then read its
// readings by their value names:
//
//   bis, sef, emg, sr, sqi   processed EEG (A-1000, A-2000); during a signal loss sqi 0
//   mef                      median frequency of the A-1000: 45 % of the spectral edge
//   hr, nibp_sys, nibp_mean, nibp_dia, spo2, etco2   Datex AS/3 (NIBP as last measured)
//   index, trend             ANEMON-I analgesia index (the trend follows it)
//
// Values given with --set or --script take precedence over the patient's.
//
// Threads: one thread (the server's loop).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "devices/monitors/patient_model.h"
#include "devsim/value_source.h"

namespace devsim {

class CDevsimPatient final : public CLiveValues {
 public:
  // The A-1000's median frequency per Hz of spectral edge.
  static constexpr double kMedianPerEdge = 0.45;

  // `syringeConcentration` is the drug per ml the pumps deliver; 0 or less: the drug's default
  // syringe.
  CDevsimPatient(const VirtualPatient& patient, const std::vector<ScenarioEvent>& events,
                 double syringeConcentration);

  // False with the reason when the patient cannot be simulated.
  bool SetUp(std::string& error);
  // Patient time `time_ms` has come; the pumps have delivered `deliveredTotal_ml` in all.
  void Advance(std::int64_t time_ms, double deliveredTotal_ml);

  // Each new patient second writes "SECOND PLASMA EFFECT BIS DELIVERED_ML" to `trace` (must
  // outlive the patient; null: no trace).
  void SetTrace(std::ostream* trace) { trace_ = trace; }

  std::optional<double> Value(std::string_view name) const override;
  const CPatientModel& Model() const { return model_; }

 private:
  CPatientModel model_;
  double syringeConcentration_;
  double delivered_ml_ = 0.0;
  std::ostream* trace_ = nullptr;
};

}  // namespace devsim
