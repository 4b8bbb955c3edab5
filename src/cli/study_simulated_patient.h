// StudySimulatedPatient: the study's patient model on the session's simulated patient
// (CSimulatedPatientEeg): a virtual patient file per patient carries the drawn covariates, the
// effect-site equilibration, the BIS curve and the noise seed; the patient's A-2000 data file
// (".asp") gives back the BIS values it showed. The simulated patient's kinetics are the
// parameter set's own for the covariates, so the drawn kinetic factors are not carried out.
//
// Threads: stateless; safe from any thread.
#pragma once

#include "cli/study_patient_model.h"

namespace cli {

class StudySimulatedPatient final : public StudyPatientModel {
 public:
  static constexpr const char* kPatientFileName = "patient.vp";

  std::string Describe() const override;
  bool CarriesPkFactors() const override { return false; }
  bool Prepare(const StudyPatient& patient, const std::string& folder, SessionRequest& request,
               std::string& problem) const override;
  bool ReadBis(const std::string& basePath, std::vector<BisReading>& readings,
               std::string& problem) const override;
};

}  // namespace cli
