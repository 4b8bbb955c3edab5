// StudyPatientModel: the seam between a study and the simulated patient its sessions run on.
// A study draws a StudyPatient; the patient model makes one session simulate that patient (it
// fills in what the session request needs, writing what files it must into the patient's
// folder) and, after the session, reads what the monitor showed of the patient. A richer
// patient model replaces the landed one here without the study changing.
//
// Threads: Prepare and ReadBis are called on the study's worker threads, for different patients
// at once: implementations keep no state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/session_request.h"
#include "cli/study_patient.h"

namespace cli {

struct BisReading {
  std::int32_t second = 0;
  double bis = 0;
};

class StudyPatientModel {
 public:
  virtual ~StudyPatientModel() = default;

  // One line naming the model and what of a drawn patient it carries out.
  virtual std::string Describe() const = 0;
  // Whether the session's patient takes the drawn kinetic factors (else its kinetics would be
  // the parameter set's own for the drawn covariates, and the table leaves the factors out).
  virtual bool CarriesPkFactors() const = 0;

  // Makes the session of `request` simulate `patient`; `folder` (existing, the patient's own)
  // may hold the files it needs. False with `problem` set when it cannot.
  virtual bool Prepare(const StudyPatient& patient, const std::string& folder,
                       SessionRequest& request, std::string& problem) const = 0;

  // The BIS values the session's monitor gave, in time order, from the session files at
  // `basePath` (path and name without extension). False with `problem` set when they cannot be
  // read.
  virtual bool ReadBis(const std::string& basePath, std::vector<BisReading>& readings,
                       std::string& problem) const = 0;
};

}  // namespace cli
