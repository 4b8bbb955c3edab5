#include "cli/study_runner.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/worker_thread.h"

namespace cli {

// What the worker threads share: the patients to run, the next one to take and the results.
struct SharedRun {
  std::vector<std::int64_t> indices;
  std::vector<StudyPatientResult> results;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false};
};

namespace {

int RunPatients(SharedRun& run, const StudyRequest& request, const StudyPopulation& population,
                const StudyPatientModel& model) {
  const StudyPatientRun patientRun(request, model);
  while (!run.stop.load()) {
    const std::size_t slot = run.next.fetch_add(1);
    if (slot >= run.indices.size()) {
      break;
    }
    StudyPatientResult& result = run.results[slot];
    result.patient.index = run.indices[slot];
    std::string problem;
    const std::optional<StudyPatient> patient =
        population.Draw(request.seed, run.indices[slot], problem);
    if (!patient) {
      result.problem = problem;
    } else {
      result = patientRun.Run(*patient);
    }
    if (!result.ok) {
      run.stop.store(true);
    }
    run.done.fetch_add(1);
  }
  return 0;
}

}  // namespace

bool StudyRunner::Run(InterruptWatch& interrupts, std::ostream& progress,
                      std::vector<StudyPatientResult>& results, std::string& problem) const {
  SharedRun run;
  run.indices = request_.ShardPatients();
  run.results.resize(run.indices.size());
  std::vector<std::unique_ptr<platform::WorkerThread>> workers;
  if (!StartWorkers(run, workers)) {
    problem = "a thread for the sessions could not be started";
  }
  const bool interrupted = AwaitWorkers(run, workers, interrupts, progress);
  if (!problem.empty()) {
    return false;
  }
  if (interrupted) {
    problem = "interrupted after " + std::to_string(run.done.load()) + " of " +
              std::to_string(run.indices.size()) + " patients";
    return false;
  }
  for (const StudyPatientResult& result : run.results) {
    if (!result.ok && !result.problem.empty()) {
      problem = "patient " + std::to_string(result.patient.index) + ": " + result.problem;
      return false;
    }
  }
  if (run.done.load() != run.indices.size()) {
    problem = "not every patient was run";
    return false;
  }
  results = std::move(run.results);
  return true;
}

// A thread per job, never more than there are patients. False when one could not be started:
// the threads that run take no new patient then.
bool StudyRunner::StartWorkers(SharedRun& run, Workers& workers) const {
  const std::size_t threads =
      std::min<std::size_t>(request_.jobs, std::max<std::size_t>(run.indices.size(), 1));
  for (std::size_t t = 0; t < threads; ++t) {
    workers.push_back(std::make_unique<platform::WorkerThread>(
        [this, &run] { return RunPatients(run, request_, population_, model_); }));
    if (!workers.back()->Start()) {
      run.stop.store(true);
      workers.pop_back();
      return false;
    }
  }
  return true;
}

// Waits for every thread, looking at Ctrl-C and showing the progress meanwhile. True when the
// run was interrupted.
bool StudyRunner::AwaitWorkers(SharedRun& run, Workers& workers, InterruptWatch& interrupts,
                               std::ostream& progress) const {
  bool interrupted = false;
  std::size_t shown = 0;
  for (const std::unique_ptr<platform::WorkerThread>& worker : workers) {
    while (!worker->Join(kLookMs)) {
      if (interrupts.Interrupted()) {
        interrupted = true;
        run.stop.store(true);
      }
      if (request_.progress && run.done.load() != shown) {
        shown = run.done.load();
        progress << (request_.progressInPlace ? "\r" : "") << "peloran-cli study: " << shown
                 << " of " << run.indices.size() << " patients done"
                 << (request_.progressInPlace ? "" : "\n") << std::flush;
      }
    }
  }
  if (request_.progressInPlace && shown > 0) {
    progress << "\n";
  }
  return interrupted || interrupts.Interrupted();
}

}  // namespace cli
