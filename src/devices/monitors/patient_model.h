// CPatientModel: one virtual patient, second by second — the kinetics of its own model fed with
// the volume its pump really delivered, and what its monitors would show: the processed EEG of
// a BIS monitor (BIS, SEF 95, EMG, suppression ratio, SQI), NIBP measured once a cycle, heart
// rate, SpO2, end-tidal CO2 and the analgesia index. The in-process simulated patient of a
// Simulation session and the device emulators of peloran-devsim both see the patient through
// this class; a population study builds one from a VirtualPatient (no file needed):
//
//   VirtualPatient p = virtual_patient_library::Named("resistant").value();
//   CPatientModel patient(p);
//   std::string problem;
//   if (patient.SetUp(problem) == CPatientModel::kReady) { patient.Start(0); ... }
//   patient.AdvanceTo(1, delivered_ml);  // every second, with what ran in it
//
// The EEG: each second the raw BIS of the Hill curve, plus stimulation, plus raw noise of the
// patient's `noise` standard deviation, goes into the monitor's smoothing window; the processed
// BIS is the window's mean, so it wanders slowly as a monitor's trend does instead of jumping
// at every value. During an artefact period the raw noise is four times larger, EMG is 15 dB
// higher and the SQI lies between 20 and 45 %; during a signal loss there is no EEG at all
// (`eegSignal` false, SQI 0), and the window starts afresh when the signal returns.
//
// Stimulations (intubation, incision) raise BIS, EMG, arterial pressure and heart rate and
// lower the analgesia index with a response (1 - exp(-t/onset)) exp(-t/decay) after the event:
// intubation peaks about 45 s after the event (BIS +10, MAP +18 mmHg), incision about 2.5 min
// after it (BIS +6, MAP +9 mmHg) and fades over some 10 minutes.
//
// The random numbers are drawn in a fixed order each second from the patient's seed, so the
// same patient, events and deliveries give the same readings in every run.
//
// Threads: one object belongs to one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "devices/monitors/patient_noise.h"
#include "devices/monitors/scenario_file.h"
#include "devices/monitors/virtual_patient.h"
#include "pk/pk_model.h"
#include "pk/pk_state.h"

struct PatientReadings {
  bool eegSignal = true;
  double bis = 0.0;
  double sef_Hz = 0.0;
  double emg_dB = 0.0;
  double suppression_percent = 0.0;
  double sqi_percent = 0.0;
  // The last NIBP measurement and its second (-1: none yet).
  double systolic_mmHg = 0.0;
  double mean_mmHg = 0.0;
  double diastolic_mmHg = 0.0;
  std::int32_t nibpSecond = -1;
  double heartRate_per_min = 0.0;
  double spo2_percent = 0.0;
  double etco2_percent = 0.0;
  double analgesiaIndex = 0.0;
};

class CPatientModel {
 public:
  static constexpr int kReady = 0;
  static constexpr int kUnusable = -1;
  // The control interval the patient's model tabulates its effect-site response for.
  static constexpr std::int16_t kModelInterval_s = 10;
  // Seconds of a longer step that still go through the monitor one by one.
  static constexpr std::int32_t kLongestCatchUp_s = 600;

  explicit CPatientModel(const VirtualPatient& patient);

  // Sets up the kinetics. kReady, or kUnusable with the reason (VirtualPatient::Problem or a
  // model that cannot be computed).
  int SetUp(std::string& problem);
  // Events for the patient (stimulations, artefacts, signal losses); others are ignored.
  void AddEvent(const ScenarioEvent& event);
  // Drug per ml of what the pump delivers; a value that is not a positive number is ignored.
  void SetSyringeConcentration(double concentration);

  // The patient at second `now`, nothing given yet: the readings of that second are ready.
  void Start(std::int32_t now);
  // Brings the patient from its second to `now`, `delivered_ml` having run evenly in between.
  // A `now` before the patient's second starts it again there (the clock started again).
  void AdvanceTo(std::int32_t now, double delivered_ml);

  bool Started() const { return started_; }
  std::int32_t Now() const { return now_; }
  const PatientReadings& Readings() const { return readings_; }
  double PlasmaConcentration() const { return state_.PlasmaConcentration(); }
  double EffectSiteConcentration() const { return state_.EffectConcentration(); }
  const VirtualPatient& Patient() const { return patient_; }

 private:
  struct Response {
    double bis = 0.0;
    double emg_dB = 0.0;
    double map_mmHg = 0.0;
    double hr_per_min = 0.0;
    double analgesia = 0.0;
  };
  void ApplyKineticFactors();
  Response StimulationAt(std::int32_t second) const;
  bool Within(ScenarioEventKind kind, std::int32_t second) const;
  void MeasureSecond(std::int32_t second);
  void MeasureEeg(std::int32_t second, double effect, const Response& stimulation);
  void MeasureCirculation(std::int32_t second, double effect, const Response& stimulation);
  double NextSqi(bool artefact);
  double Noise(double sigma);

  const VirtualPatient patient_;
  CPkModel model_;
  PkState state_;
  PatientNoise noise_;
  std::vector<ScenarioEvent> events_;
  std::deque<double> window_;
  double windowSum_ = 0.0;
  bool started_ = false;
  std::int32_t now_ = 0;
  std::int32_t start_ = 0;
  std::int32_t sqiDipSecondsLeft_ = 0;
  double sqiDip_percent_ = 0.0;
  PatientReadings readings_;
};
