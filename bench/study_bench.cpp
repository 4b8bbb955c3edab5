// Speed of a study, through the study command's own code path in this process:
//   - one virtual patient of a one-hour closed-loop study (the default method), drawn and run
//     as its session (goal: at most 50 ms of processor time, every thread of the process
//     counted); the same with the Bayes method, and open loop at a plasma target, for
//     comparison;
//   - a study of 1000 such patients on 16 threads (goal: at most 10 s of wall time).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/study_patient_run.h"
#include "cli/study_population.h"
#include "cli/study_request.h"
#include "cli/study_simulated_patient.h"

namespace {

std::string MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "peloran-bench.XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::vector<std::string> HourStudy(const std::string& mode, const std::string& out,
                                   std::vector<std::string> more) {
  std::vector<std::string> options = {
      "--drug",     "propofol", "--set",        "11",
      "--mode",     mode,       "--target",     mode == "plasma" ? "3.5" : "2",
      "--seed",     "1",        "--bis-target", "50",
      "--duration", "3600",     "--out",        out,
      "--quiet"};
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// One patient after another, each drawn and run as in a study.
void RunPatients(benchmark::State& state, const std::string& mode, std::vector<std::string> more) {
  const std::string folder = MakeTemporaryFolder();
  more.insert(more.end(), {"--patients", "1000000"});
  std::ostringstream out;
  std::ostringstream err;
  cli::CommandContext context{out, err};
  cli::StudyRequest request;
  std::string problem;
  std::optional<cli::StudyPopulation> population;
  if (cli::ReadStudyRequest(HourStudy(mode, folder, more), context, request) >= 0 ||
      !(population = cli::StudyPopulation::For(request.drug, request.pkSet, problem))) {
    state.SkipWithError(("the study was refused: " + err.str() + problem).c_str());
    return;
  }
  const cli::StudySimulatedPatient model;
  const cli::StudyPatientRun run(request, model);
  std::int64_t index = 0;
  for (auto _ : state) {
    const std::optional<cli::StudyPatient> patient =
        population->Draw(request.seed, index++, problem);
    if (!patient || !run.Run(*patient).ok) {
      state.SkipWithError("a patient failed");
      break;
    }
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

void BM_ClosedLoopPatientHour(benchmark::State& state) {
  RunPatients(state, "closed-loop", {});
}

void BM_ClosedLoopBayesPatientHour(benchmark::State& state) {
  RunPatients(state, "closed-loop", {"--bayes"});
}

void BM_PlasmaPatientHour(benchmark::State& state) {
  RunPatients(state, "plasma", {});
}

void BM_Study1000ClosedLoopPatientsOn16Threads(benchmark::State& state) {
  const std::string folder = MakeTemporaryFolder();
  const std::vector<std::string> options = HourStudy(
      "closed-loop", folder + "/study", {"--patients", "1000", "--jobs", "16", "--overwrite"});
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    cli::CommandContext context{out, err};
    if (cli::StudyCommand().run(options, context) != cli::kExitOk) {
      state.SkipWithError(("study failed: " + err.str()).c_str());
      break;
    }
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

BENCHMARK(BM_ClosedLoopPatientHour)
    ->MeasureProcessCPUTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedLoopBayesPatientHour)
    ->MeasureProcessCPUTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlasmaPatientHour)
    ->MeasureProcessCPUTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Study1000ClosedLoopPatientsOn16Threads)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
