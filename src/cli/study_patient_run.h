// StudyPatientRun: one virtual patient of a study, run as a Simulation session of the session
// document in this process (HeadlessSession, its own virtual clock), and the figures of how
// well BIS was held at its target. The session files go to a scratch folder that is removed
// afterwards, or to the study's recordings folder when they are to be kept.
//
// Threads: Run may be called on several threads at once, each with its own patient: every
// session has its own clock, document and files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/study_patient.h"
#include "cli/study_patient_model.h"
#include "cli/study_request.h"
#include "closedloop/closed_loop_performance.h"

namespace cli {

struct StudyPatientResult {
  StudyPatient patient;
  bool ok = false;
  std::string problem;               // why the patient could not be run
  std::optional<bool> closedLoopOn;  // closed-loop studies: whether closed loop went on
  std::optional<ClosedLoopFigures> figures;
  std::optional<std::int32_t> timeToTarget_s;  // first BIS within the band, from second 0
  double dosePerKgPerHour = 0;                 // the drug's amount unit
};

class StudyPatientRun {
 public:
  StudyPatientRun(const StudyRequest& request, const StudyPatientModel& model)
      : request_(request), model_(model) {}

  // The simulate options of the patient's session, files in `folder` under `name`.
  std::vector<std::string> SessionArguments(const StudyPatient& patient, const std::string& folder,
                                            const std::string& name) const;

  StudyPatientResult Run(const StudyPatient& patient) const;

  // The figures of the BIS values against the target, from `assessFrom_s` on; and the first
  // second BIS lay within the band, from the start.
  static std::optional<ClosedLoopFigures> Figures(const std::vector<BisReading>& readings,
                                                  double bisTarget, std::int32_t assessFrom_s);
  static std::optional<std::int32_t> TimeToTarget(const std::vector<BisReading>& readings,
                                                  double bisTarget);

 private:
  bool RunSession(const StudyPatient& patient, const std::string& folder,
                  StudyPatientResult& result) const;

  const StudyRequest& request_;
  const StudyPatientModel& model_;
};

}  // namespace cli
