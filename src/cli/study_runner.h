// StudyRunner: the patients of a study (of its shard) run as sessions on several threads at
// once. Each thread takes the next patient not yet taken; each patient is drawn from its own
// index and runs on its own virtual clock, so the results do not depend on the threads, their
// number or their order. The first patient that fails (in the order of the patients) fails the
// study; the threads then take no new patient.
//
// Threads: Run on the command's main thread, which waits for the worker threads, watches
// Ctrl-C and shows the progress.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/interrupt_watch.h"
#include "cli/study_patient_model.h"
#include "cli/study_patient_run.h"
#include "cli/study_population.h"
#include "cli/study_request.h"
#include "platform/worker_thread.h"

namespace cli {

struct SharedRun;

class StudyRunner {
 public:
  // How often the main thread looks at Ctrl-C and the progress while the patients run.
  static constexpr std::uint32_t kLookMs = 200;

  StudyRunner(const StudyRequest& request, const StudyPopulation& population,
              const StudyPatientModel& model)
      : request_(request), population_(population), model_(model) {}

  // The results of the shard's patients in their order. False with `problem` set when a
  // patient failed or the run was interrupted.
  bool Run(InterruptWatch& interrupts, std::ostream& progress,
           std::vector<StudyPatientResult>& results, std::string& problem) const;

 private:
  using Workers = std::vector<std::unique_ptr<platform::WorkerThread>>;
  bool StartWorkers(SharedRun& run, Workers& workers) const;
  bool AwaitWorkers(SharedRun& run, Workers& workers, InterruptWatch& interrupts,
                    std::ostream& progress) const;

  const StudyRequest& request_;
  const StudyPopulation& population_;
  const StudyPatientModel& model_;
};

}  // namespace cli
