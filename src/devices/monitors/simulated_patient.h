// CSimulatedPatientEeg: a simulated patient seen through an EEG monitor, so that the closed loop
// can be rehearsed in Simulation mode without a patient or a monitor. The session creates it in
// place of its EEG monitor only in Simulation mode and only when asked to (the virtual patient
// option); it is never used otherwise.
//
// The patient receives the drug the session really delivers: each new session second it reads
// the total volume the session's pump has infused (InfusedVolumeSource) and advances its
// CPatientModel by the volume that ran since the last second, at the syringe's concentration.
// Its model, effect-site delay and curves are those of its VirtualPatient, which may differ
// from the session's model: that is what the estimators are to find out. The events of a
// scenario (stimulations, artefacts, signal losses) act on it at their session seconds; while
// the signal is lost the monitor shows an SQI of 0 and so no BIS.
//
// Seen from the session it behaves like an A-2000 monitor. Connect needs no port and succeeds
// (status 0). CheckForData brings the patient up to the session time and, when a value is due,
// stores BIS, SEF, EMG, suppression ratio and SQI, sets the new-data flag, writes its data line
// and answers 0xFFF5. A value is due every update period of session time, and, while the
// session clock stands (as before Start), every period and one second more of the tick count.
// The syringe concentration is read with each volume; one that is not a positive number keeps
// the last good one (at first the drug's default syringe).
//
// The data file is an A-2000 data file (".asp": its title, a line describing the patient, a
// revision line of serial revision 1.07 and the three column lines, then the data lines), so a
// simulated case replays like a recorded one; the dump file (".aaa") holds its title only.
//
// The getters follow the A-2000 gates: EMG, BIS, SEF and suppression ratio need valid data and
// an SQI of at least 15 %, the SQI valid data. Data are valid once a value was stored and for
// 15000 ms after the last one (a worker that stopped polling). An SQI of 15 or less raises
// status 37, a newer good value clears it; as a polled patient never falls silent, there are no
// time-out rules. GetStatus reports the monitor status only, as there is no port.
//
// Threads: Connect runs on the session-start thread; CheckForData and WriteDataLine belong to
// the session's worker thread, which also calls the InfusedVolumeSource. The getters,
// GetStatus, IsDataValid and the concentration getters are safe from any thread (single atomic
// values); the new-data flag as in CMonitorDriver.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/monitors/eeg_monitor.h"
#include "devices/monitors/infused_volume_source.h"
#include "devices/monitors/patient_model.h"
#include "devices/monitors/scenario_file.h"
#include "devices/monitors/virtual_patient.h"

class CSimulatedPatientEeg final : public CEegMonitor {
 public:
  static constexpr MonitorLogFiles kLogFiles = {".asp", ".aaa",
                                                "PELORAN application A2000 data file. %s .\n",
                                                "PELORAN application A2000 dump data file. %s .\n"};
  // The serial revision the data file declares (1.07: BIS comes from the BIS column).
  static constexpr std::int16_t kDeclaredRevisionIndex = 2;
  static constexpr float kGoodSqi_percent = 95.0f;
  // Connect refuses a patient whose model cannot be computed (a message was shown).
  static constexpr std::string_view kUnusableMessage = "The virtual patient cannot be simulated: ";

  // `patient` and `events` are copied (events that are not the patient's are ignored);
  // `delivery` and `clock` must outlive the monitor. `ui` shows the messages of the log files
  // (may be null).
  CSimulatedPatientEeg(const VirtualPatient& patient, InfusedVolumeSource& delivery,
                       platform::UserInterface* ui, platform::Clock& clock,
                       const std::vector<ScenarioEvent>& events = {});

  // Sets up the patient's model, opens the log files (none without a base file name) and
  // writes their first lines. kConnected, also when connected already (then nothing is done);
  // kUnusable after a message when the description cannot be simulated (VirtualPatient::
  // Problem) or the patient's model cannot be computed (status stays 42).
  int Connect(SessionInterface& session) override;
  // kNotSetUp before Connect; kNewValues when a value was stored; kNothingNew otherwise. The
  // time-out flag changes nothing.
  std::uint16_t CheckForData(bool checkTimeouts, std::int32_t now) override;
  // The A-2000 data line of the last values (channel 1 filled, the rest 0) when IsDataValid.
  void WriteDataLine(std::int32_t now) override;
  bool IsDataValid() const override;
  std::int16_t GetStatus(std::string& text) override;
  float GetEMG() const override;
  float GetSQI() const override;
  // It stands in for an A-2000: the sample takes its EMG, not a MEF.
  std::int16_t GetMonitorType() const override { return kAspectA2000; }

  const VirtualPatient& GetPatient() const { return patient_; }
  // The patient's own concentrations at the session second it was last brought up to.
  double GetPlasmaConcentration() const { return plasma_.load(); }
  double GetEffectSiteConcentration() const { return effectSite_.load(); }

 private:
  void WriteFileHead();
  void AdvancePatient(std::int32_t now);
  bool IsValueDue(std::int32_t now) const;
  void MeasureValues(std::int32_t now);

  const VirtualPatient patient_;
  const std::vector<ScenarioEvent> events_;
  InfusedVolumeSource& delivery_;
  std::unique_ptr<CPatientModel> model_;
  // The parts of every data line that never change: the header fields and the blocks of the
  // two channels without electrodes (formatted once, not every second).
  const std::string headerFields_;
  const std::string silentChannel_;

  double volumeInfused_ml_ = 0.0;
  std::int32_t lastValueTime_ = 0;

  std::atomic<bool> hasValues_{false};
  std::atomic<float> emg_dB_{0.0f};
  std::atomic<double> plasma_{0.0};
  std::atomic<double> effectSite_{0.0};
};
