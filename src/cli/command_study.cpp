// peloran-cli study: many virtual patients drawn from a population, each run as a Simulation
// session in virtual time on the threads of the machine; and `study merge` of the shards.

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt_watch.h"
#include "cli/session_request.h"
#include "cli/study_merge.h"
#include "cli/study_output_folder.h"
#include "cli/study_patient_run.h"
#include "cli/study_population.h"
#include "cli/study_request.h"
#include "cli/study_runner.h"
#include "cli/study_simulated_patient.h"
#include "cli/study_table.h"
#include "pk/pk_model.h"

namespace cli {

namespace {

constexpr std::string_view kPrefix = "peloran-cli study: ";
constexpr std::string_view kSessionPrefix = "peloran-cli simulate: ";

// The session's own messages name the study.
std::string AsStudyMessages(const std::string& messages) {
  std::string text = messages;
  for (std::size_t at = text.find(kSessionPrefix); at != std::string::npos;
       at = text.find(kSessionPrefix, at + kPrefix.size())) {
    text.replace(at, kSessionPrefix.size(), kPrefix);
  }
  return text;
}

// The sessions' options are checked once, on the study's first patient, before any thread
// starts, so that a wrong option is one usage message and not one per patient.
int CheckSessionOptions(const StudyRequest& request, const StudyPopulation& population,
                        const StudyPatientModel& model, CommandContext& context) {
  const std::vector<std::int64_t> shard = request.ShardPatients();
  std::string problem;
  const std::optional<StudyPatient> patient =
      population.Draw(request.seed, shard.empty() ? 0 : shard.front(), problem);
  if (!patient) {
    context.err << kPrefix << problem << "\n";
    return kExitFailed;
  }
  std::ostringstream out;
  std::ostringstream err;
  CommandContext quiet{out, err};
  SessionRequest session;
  const StudyPatientRun run(request, model);
  // The folder only has to exist for the check; nothing is written there.
  std::error_code error;
  const std::string folder = std::filesystem::temp_directory_path(error).string();
  if (ReadSessionRequest("simulate", run.SessionArguments(*patient, folder, "patient"), quiet,
                         session) >= 0) {
    context.err << AsStudyMessages(err.str());
    return kExitUsage;
  }
  return -1;
}

std::string AmountUnit(const StudyRequest& request) {
  CPkModel model;
  model.SetPatient("", 170, 0, 40, 70.0f, 0, request.drug, request.pkSet, 10, 0.0f);
  return model.amountUnit;
}

int RunStudy(std::span<const std::string> arguments, CommandContext& context) {
  StudyRequest request;
  if (const int exit = ReadStudyRequest(arguments, context, request); exit >= 0) {
    return exit;
  }
  std::string problem;
  const std::optional<StudyPopulation> population =
      StudyPopulation::For(request.drug, request.pkSet, problem);
  if (!population) {
    context.err << kPrefix << problem << "\n";
    return kExitUsage;
  }
  const StudySimulatedPatient model;
  if (const int exit = CheckSessionOptions(request, *population, model, context); exit >= 0) {
    return exit;
  }
  if (const int exit = PrepareStudyFolder(request.out, request.overwrite, kPrefix, context.err);
      exit >= 0) {
    return exit;
  }
  InterruptWatch interrupts;
  std::vector<StudyPatientResult> results;
  if (!StudyRunner(request, *population, model).Run(interrupts, context.err, results, problem)) {
    context.err << kPrefix << problem << "\n";
    return kExitFailed;
  }
  StudyFiles files;
  files.description = request.DescribeStudy() + population->Describe() + model.Describe() + "\n";
  files.shardIndex = request.shardIndex;
  files.shardCount = request.shardCount;
  files.header = study_table::Header(model.CarriesPkFactors(), AmountUnit(request));
  for (const StudyPatientResult& result : results) {
    files.rows.push_back(study_table::Row(result, model.CarriesPkFactors()));
  }
  if (!study_table::Write(request.out, files, problem)) {
    context.err << kPrefix << problem << "\n";
    return kExitFailed;
  }
  if (!request.quiet) {
    context.out << study_table::SummaryForReader(files.header, files.rows);
  }
  return kExitOk;
}

int RunStudyCommand(std::span<const std::string> arguments, CommandContext& context) {
  if (!arguments.empty() && arguments.front() == "merge") {
    return RunStudyMerge(arguments.subspan(1), context);
  }
  return RunStudy(arguments, context);
}

}  // namespace

const Command& StudyCommand() {
  static constexpr Command kCommand{
      "study", "many virtual patients as sessions over every core; shards and their merge",
      RunStudyCommand};
  return kCommand;
}

}  // namespace cli
