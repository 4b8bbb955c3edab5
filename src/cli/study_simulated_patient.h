// StudySimulatedPatient: the study's patient model on the session's simulated patient
// (CSimulatedPatientEeg, which runs CPatientModel): a virtual patient file per patient carries
// the drawn covariates, the kinetic factors (the patient's own kinetics are the set's covariate
// model times them, so the body differs from the model the session steers by), the
// effect-site equilibration, the BIS curve and the noise seed; the patient's A-2000 data file
// (".asp") gives back the BIS values it showed.
//
// Threads: stateless; safe from any thread.
#pragma once

#include "cli/study_patient_model.h"

namespace cli {

class StudySimulatedPatient final : public StudyPatientModel {
 public:
  static constexpr const char* kPatientFileName = "patient.vp";

  std::string Describe() const override;
  bool CarriesPkFactors() const override { return true; }
  bool Prepare(const StudyPatient& patient, const std::string& folder, SessionRequest& request,
               std::string& problem) const override;
  bool ReadBis(const std::string& basePath, std::vector<BisReading>& readings,
               std::string& problem) const override;
};

}  // namespace cli
