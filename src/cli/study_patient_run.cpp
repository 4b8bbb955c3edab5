#include "cli/study_patient_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "cli/cli_options.h"
#include "cli/headless_session.h"
#include "cli/session_request.h"

namespace cli {

namespace {

constexpr std::string_view kSessionName = "patient";
constexpr std::string_view kAmountLine = "Total amount: ";
constexpr std::string_view kClosedLoopLine = "Closed loop: ";
constexpr double kSecondsPerHour = 3600.0;
constexpr const char* kSharedMemoryFolder = "/dev/shm";

std::string Weight(double kg) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", kg);
  return text;
}

// The text after `label` on the summary line that begins with it.
std::optional<std::string> SummaryValue(const std::string& summary, std::string_view label) {
  std::istringstream lines(summary);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(label, 0) == 0) {
      return line.substr(label.size());
    }
  }
  return std::nullopt;
}

std::optional<double> AmountGiven(const std::string& summary) {
  const std::optional<std::string> text = SummaryValue(summary, kAmountLine);
  double amount = 0;
  if (!text || !ParseNumber(text->substr(0, text->find(' ')), amount)) {
    return std::nullopt;
  }
  return amount;
}

// Where the scratch folders go: the user's TMPDIR when set, else the shared-memory file system
// when there is one (the session files of a patient live for a moment only, and writing them
// to a disk's file system costs a good part of a session's time), else the system's temporary
// folder.
std::filesystem::path ScratchRoot(std::error_code& error) {
  if (const char* chosen = getenv("TMPDIR"); chosen != nullptr && *chosen != '\0') {
    return chosen;
  }
  if (std::filesystem::is_directory(kSharedMemoryFolder, error) &&
      access(kSharedMemoryFolder, W_OK | X_OK) == 0) {
    return kSharedMemoryFolder;
  }
  return std::filesystem::temp_directory_path(error);
}

// A scratch folder of its own for a patient whose files are not kept.
std::optional<std::string> MakeScratchFolder(std::string& problem) {
  std::error_code error;
  const std::filesystem::path temporary = ScratchRoot(error);
  std::string pattern = (temporary / "peloran-study.XXXXXX").string();
  if (error || mkdtemp(pattern.data()) == nullptr) {
    problem = "no scratch folder could be made in " + temporary.string();
    return std::nullopt;
  }
  return pattern;
}

std::string RecordingFolder(const StudyRequest& request, std::int64_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "patient-%07lld", static_cast<long long>(index));
  return request.out + "/recordings/" + name;
}

}  // namespace

std::vector<std::string> StudyPatientRun::SessionArguments(const StudyPatient& patient,
                                                           const std::string& folder,
                                                           const std::string& name) const {
  std::vector<std::string> arguments = {
      "--drug",   std::to_string(request_.drug),    "--set",    std::to_string(request_.pkSet),
      "--weight", Weight(patient.weight_kg),        "--height", std::to_string(patient.height_cm),
      "--age",    std::to_string(patient.age_years)};
  if (patient.female) {
    arguments.emplace_back("--female");
  }
  arguments.insert(arguments.end(), request_.steering.begin(), request_.steering.end());
  // Nothing of the user's settings: the study's sessions are the same on every machine.
  arguments.insert(arguments.end(), {"--yes", "--overwrite", "--quiet", "--out", folder, "--name",
                                     name, "--settings", folder + "/" + name + ".ini"});
  return arguments;
}

StudyPatientResult StudyPatientRun::Run(const StudyPatient& patient) const {
  StudyPatientResult result;
  result.patient = patient;
  std::string folder;
  if (request_.keepRecordings) {
    folder = RecordingFolder(request_, patient.index);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      result.problem = folder + " cannot be made: " + error.message();
      return result;
    }
  } else if (const std::optional<std::string> scratch = MakeScratchFolder(result.problem)) {
    folder = *scratch;
  } else {
    return result;
  }
  result.ok = RunSession(patient, folder, result);
  if (!request_.keepRecordings) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  return result;
}

bool StudyPatientRun::RunSession(const StudyPatient& patient, const std::string& folder,
                                 StudyPatientResult& result) const {
  const std::vector<std::string> arguments =
      SessionArguments(patient, folder, std::string(kSessionName));
  std::ostringstream out;
  std::ostringstream err;
  CommandContext context{out, err};
  SessionRequest session;
  const auto failed = [&](const std::string& what) {
    result.problem = what + (err.str().empty() ? "" : ": " + err.str());
    while (!result.problem.empty() && result.problem.back() == '\n') {
      result.problem.pop_back();
    }
    return false;
  };
  if (ReadSessionRequest("simulate", arguments, context, session) >= 0) {
    return failed("the session options were refused");
  }
  session.configuration.bisTargetPercent = request_.bisTarget;
  session.scoreClosedLoop = false;  // the figures come from the monitor's values below
  if (std::string problem; !model_.Prepare(patient, folder, session, problem)) {
    return failed(problem);
  }
  if (HeadlessSession(session, context).Run() != kExitOk) {
    return failed("the session failed");
  }
  const std::string summary = out.str();
  const std::optional<double> amount = AmountGiven(summary);
  std::vector<BisReading> readings;
  std::string problem;
  if (!amount) {
    return failed("the session summary gave no amount");
  }
  if (!model_.ReadBis(folder + "/" + std::string(kSessionName), readings, problem)) {
    return failed(problem);
  }
  if (request_.mode == "closed-loop") {
    result.closedLoopOn =
        SummaryValue(summary, kClosedLoopLine) == std::optional<std::string>("on");
  }
  result.figures = Figures(readings, request_.bisTarget, request_.assessFrom_s);
  result.timeToTarget_s = TimeToTarget(readings, request_.bisTarget);
  result.dosePerKgPerHour = *amount / patient.weight_kg / (request_.duration_s / kSecondsPerHour);
  return true;
}

std::optional<ClosedLoopFigures> StudyPatientRun::Figures(const std::vector<BisReading>& readings,
                                                          double bisTarget,
                                                          std::int32_t assessFrom_s) {
  CClosedLoopPerformance performance;
  for (const BisReading& reading : readings) {
    if (reading.second >= assessFrom_s) {
      performance.AddSample(reading.second, reading.bis, bisTarget);
    }
  }
  return performance.Figures();
}

std::optional<std::int32_t> StudyPatientRun::TimeToTarget(const std::vector<BisReading>& readings,
                                                          double bisTarget) {
  for (const BisReading& reading : readings) {
    if (std::abs(reading.bis - bisTarget) <= CClosedLoopPerformance::kDefaultBand) {
      return reading.second;
    }
  }
  return std::nullopt;
}

}  // namespace cli
