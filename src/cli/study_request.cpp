#include "cli/study_request.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <thread>

#include "cli/cli_options.h"
#include "cli/command_options.h"
#include "cli/option_reader.h"
#include "closedloop/closed_loop_performance.h"
#include "pk/drug_catalogue.h"

namespace cli {

namespace {

constexpr std::string_view kUsage =
    "peloran-cli study --drug NAME --set N --patients N --seed S --mode MODE --target C\n"
    "                  --bis-target X --out DIR [OPTIONS]\n"
    "       peloran-cli study merge DIR... --out DIR";
constexpr std::string_view kDescription =
    "Draws virtual patients from the population the parameter set was fitted on (its covariate\n"
    "ranges, and the published variability of the drug's kinetics and BIS curve) and runs\n"
    "each as a Simulation session in virtual time, on every core. DIR/patients.csv has a row\n"
    "per patient: the covariates, the drawn parameters, MDPE, MDAPE, wobble and divergence of\n"
    "BIS against --bis-target, the second BIS first came within 10 of it, the drug given per kg\n"
    "and hour, and the share of time BIS stayed within 10 of it; DIR/summary.csv gives their\n"
    "medians and 90 % ranges, DIR/study.txt what was studied. Patient I's draws depend only on\n"
    "--seed and I (patients count from 0), so --shard I/N (patients I, I+N, ...) on N machines\n"
    "and 'study merge' of their folders give exactly the files of one run.\n"
    "--mode closed-loop switches closed loop on at --closed-loop-on (default 120 with --bayes;\n"
    "without it the set-up button is pressed twice at second 600 and closed loop goes on at\n"
    "700); plasma and effect steer --target open loop. The figures count BIS from\n"
    "--assess-from (default: the closed-loop switch-on second, else 0).";

constexpr std::array<OptionSpec, 23> kOptions = {{
    {"drug", "NAME|INDEX", "drug by list name (any case) or index"},
    {"set", "N", "parameter set index of the drug"},
    {"patients", "N", "number of virtual patients, 1-10000000"},
    {"seed", "S", "seed of the draws, a whole number (default 1)"},
    {"mode", "MODE", "closed-loop, plasma or effect"},
    {"target", "C", "initial (closed-loop) or steered target concentration per ml"},
    {"bis-target", "X", "BIS target the figures are computed against, 30-100"},
    {"duration", "S", "seconds of session time per patient (default 3600)"},
    {"assess-from", "S", "count BIS values from session second S on"},
    {"bayes", "", "closed loop: Bayes method"},
    {"closed-loop-on", "T", "closed loop: switch closed loop on at session second T"},
    {"induction-step", "T[,T...]", "closed loop: press the set-up button at session seconds T"},
    {"weights", "N,B,S,M,E", "closed loop: NIBP,BIS,SEF,MEF,EMG weights, 0-100 (0,1,0,0,0)"},
    {"differential-factor", "X", "closed loop: differential factor, 0-100"},
    {"controller", "fast|slow", "closed loop: fast or slow acting controller (default slow)"},
    {"cl-target", "plasma|effect", "closed loop: steer the plasma or the effect site (effect)"},
    {"shard", "I/N", "run patients I, I+N, I+2N, ... only (0 <= I < N)"},
    {"jobs", "N", "sessions run at once (default: every core)"},
    {"out", "DIR", "folder of the study's files (made if missing)"},
    {"keep-recordings", "", "keep each patient's session files in DIR/recordings"},
    {"overwrite", "", "replace the study files of an earlier run in DIR"},
    {"progress", "", "show the patients done on stderr also when it is no terminal"},
    {"quiet", "", "print only errors, not the summary"},
}};

constexpr std::array<std::string_view, 6> kClosedLoopPassed = {
    "closed-loop-on",      "induction-step", "weights",
    "differential-factor", "controller",     "cl-target"};

constexpr std::string_view kBayesSwitchOn = "120";
constexpr std::string_view kDefaultInduction = "600,600";
constexpr std::string_view kDefaultSwitchOn = "700";

bool ReadShard(const std::string& text, StudyRequest& request) {
  const std::size_t slash = text.find('/');
  long index = 0;
  long count = 0;
  if (slash == std::string::npos || !ParseInteger(text.substr(0, slash), index) ||
      !ParseInteger(text.substr(slash + 1), count)) {
    return false;
  }
  if (count < 1 || index < 0 || index >= count) {
    return false;
  }
  request.shardIndex = index;
  request.shardCount = count;
  return true;
}

// The cores this process may run on (a batch engine's allocation or taskset narrows them), else
// every core of the machine.
unsigned EveryCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

void ReadCounts(OptionReader& reader, StudyRequest& request) {
  long patients = 0;
  reader.Whole("patients", 1, StudyRequest::kMostPatients, "patients", patients);
  request.patients = patients;
  request.seed = 1;
  if (const std::optional<long> seed = reader.OptionalWhole("seed")) {
    if (*seed < 0) {
      reader.Fail("--seed must not be negative");
    }
    request.seed = static_cast<std::uint64_t>(*seed);
  }
  request.jobs = EveryCore();
  if (const std::optional<long> jobs = reader.OptionalWhole("jobs")) {
    if (*jobs < 1 || *jobs > static_cast<long>(StudyRequest::kMostJobs)) {
      reader.Fail("--jobs is outside 1 to " + std::to_string(StudyRequest::kMostJobs));
    }
    request.jobs = static_cast<unsigned>(*jobs);
  }
  if (const std::optional<std::string> shard = reader.Options().Value("shard");
      shard && !ReadShard(*shard, request)) {
    reader.Fail("--shard '" + *shard + "' is not I/N with whole numbers 0 <= I < N");
  }
}

void ReadDrug(OptionReader& reader, StudyRequest& request) {
  const std::optional<std::int32_t> drug = ReadDrugOption(reader, true);
  request.drug = drug.value_or(0);
  long set = 0;
  reader.Whole("set", 0, 1000, "", set);
  request.pkSet = static_cast<std::int32_t>(set);
}

// The options every patient's session is steered with.
void ReadSteering(OptionReader& reader, StudyRequest& request) {
  const ParsedOptions& options = reader.Options();
  const std::optional<std::string> mode = reader.Required("mode");
  if (mode && *mode != "closed-loop" && *mode != "plasma" && *mode != "effect") {
    reader.Fail("--mode '" + *mode + "' is not closed-loop, plasma or effect");
  }
  request.mode = mode.value_or("");
  const std::optional<std::string> target = reader.Required("target");
  reader.Number("bis-target", 30, 100, "", request.bisTarget);
  long duration = StudyRequest::kDefaultDuration_s;
  if (options.Has("duration")) {
    reader.Whole("duration", 1, 30L * 24 * 3600, "s", duration);
  }
  request.duration_s = static_cast<std::int32_t>(duration);
  if (!reader.ok()) {
    return;
  }
  request.steering = {"--mode", request.mode, "--target",
                      *target,  "--duration", std::to_string(duration)};
  const bool closedLoop = request.mode == "closed-loop";
  for (const OptionSpec& spec : kOptions) {
    const bool clOption =
        spec.name == "bayes" || std::find(kClosedLoopPassed.begin(), kClosedLoopPassed.end(),
                                          spec.name) != kClosedLoopPassed.end();
    if (clOption && options.Has(spec.name) && !closedLoop) {
      reader.Fail("--" + std::string(spec.name) + " needs --mode closed-loop");
      return;
    }
  }
  if (!closedLoop) {
    return;
  }
  request.steering.insert(request.steering.end(), {"--bis-target", *options.Value("bis-target")});
  const bool bayes = options.Has("bayes");
  if (bayes) {
    request.steering.emplace_back("--bayes");
  }
  for (const std::string_view name : kClosedLoopPassed) {
    if (const std::optional<std::string> value = options.Value(name)) {
      request.steering.insert(request.steering.end(), {"--" + std::string(name), *value});
    }
  }
  if (!options.Has("closed-loop-on")) {
    if (!bayes && !options.Has("induction-step")) {
      request.steering.insert(request.steering.end(),
                              {"--induction-step", std::string(kDefaultInduction)});
    }
    request.steering.insert(
        request.steering.end(),
        {"--closed-loop-on", std::string(bayes ? kBayesSwitchOn : kDefaultSwitchOn)});
  }
}

// The figures count from the switch-on second of closed loop (the induction before it is no
// closed-loop control), or from the start of an open-loop session.
void ReadAssessment(OptionReader& reader, StudyRequest& request) {
  if (const std::optional<long> from = reader.OptionalWhole("assess-from")) {
    if (*from < 0 || *from > request.duration_s) {
      reader.Fail("--assess-from lies outside the run (0 to --duration)");
    }
    request.assessFrom_s = static_cast<std::int32_t>(*from);
    return;
  }
  for (std::size_t i = 0; i + 1 < request.steering.size(); ++i) {
    long second = 0;
    if (request.steering[i] == "--closed-loop-on" &&
        ParseInteger(request.steering[i + 1], second)) {
      request.assessFrom_s = static_cast<std::int32_t>(second);
    }
  }
}

void ReadOutputs(OptionReader& reader, StudyRequest& request) {
  const ParsedOptions& options = reader.Options();
  request.out = reader.Required("out").value_or("");
  request.keepRecordings = options.Has("keep-recordings");
  request.overwrite = options.Has("overwrite");
  request.quiet = options.Has("quiet");
  request.progressInPlace = isatty(STDERR_FILENO) != 0;
  request.progress = options.Has("progress") || request.progressInPlace;
}

}  // namespace

std::vector<std::int64_t> StudyRequest::ShardPatients() const {
  std::vector<std::int64_t> indices;
  for (std::int64_t i = shardIndex; i < patients; i += shardCount) {
    indices.push_back(i);
  }
  return indices;
}

std::string StudyRequest::DescribeStudy() const {
  std::string text = "study: " + std::string(drug_catalogue::ListText(drug)) + " (drug " +
                     std::to_string(drug) + "), set " + std::to_string(pkSet) + "\n";
  text += "patients: " + std::to_string(patients) + "\n";
  text += "seed: " + std::to_string(seed) + "\n";
  text += "session:";
  for (const std::string& option : steering) {
    text += " " + option;
  }
  text += "\n";
  char line[200];
  std::snprintf(line, sizeof line,
                "figures: BIS against the target %g, band +/-%g, from session second %d on\n",
                bisTarget, CClosedLoopPerformance::kDefaultBand, assessFrom_s);
  return text + line;
}

int ReadStudyRequest(std::span<const std::string> arguments, CommandContext& context,
                     StudyRequest& request) {
  ParsedOptions options;
  if (const std::optional<int> ended = ReadCommandOptions(
          options, kOptions, arguments, {kUsage, kDescription}, "peloran-cli study: ", context)) {
    return *ended;
  }
  OptionReader reader("study", options, context.err);
  ReadDrug(reader, request);
  ReadCounts(reader, request);
  ReadSteering(reader, request);
  ReadAssessment(reader, request);
  ReadOutputs(reader, request);
  return reader.ok() ? -1 : kExitUsage;
}

}  // namespace cli
