// The simulated patient of a Simulation session: in place of the configured EEG monitor, a
// patient that receives what the session's pump delivers and answers as an A-2000 would.
#include <memory>

#include "devices/monitors/simulated_patient.h"
#include "devices/monitors/virtual_patient_file.h"
#include "session/peloran_doc.h"

void CPeloranDoc::SetVirtualPatientOption(std::optional<std::string> option) {
  std::lock_guard lock(textMutex_);
  virtualPatientOption_ = std::move(option);
  if (virtualPatientOption_ && virtualPatientOption_->empty()) {
    virtualPatientOption_.reset();
  }
}

void CPeloranDoc::SetScenarioEvents(std::vector<ScenarioEvent> events) {
  std::lock_guard lock(textMutex_);
  scenarioEvents_ = std::move(events);
}

bool CPeloranDoc::IsVirtualPatientRequested() const {
  std::lock_guard lock(textMutex_);
  return virtualPatientOption_.has_value() && requestedMode_.load() == system_mode::kSimulation;
}

// At the EEG step the session's model has not been set up yet: the patient is described from
// the configuration.
int CPeloranDoc::ConnectSimulatedPatient() {
  std::string option;
  std::vector<ScenarioEvent> events;
  {
    std::lock_guard lock(textMutex_);
    option = virtualPatientOption_.value_or(std::string(virtual_patient_file::kDefaultOption));
    events = scenarioEvents_;
  }
  const settings::SessionConfiguration& c = configuration_;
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
    return kUnusable;
  }
  auto eeg = std::make_unique<CSimulatedPatientEeg>(patient, pumpVolume_, &ui_, clock_, events);
  eeg->SetBaseFileName(GetBaseFileName());
  eeg->SetFileWriter(&fileWriter_, &clock_);
  const int connected = eeg->Connect(*this);
  if (connected != CMonitorDriver::kConnected) {
    return connected;
  }
  simulatedPatient_.store(eeg.get());
  eeg_.store(eeg.get());
  retiredEegs_.push_back(std::move(eeg));
  return 0;
}
