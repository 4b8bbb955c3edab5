// peloran-cli kinetics: one patient, drug and parameter set through the model as a session
// start configures it: the kinetic summary, the exponents, ke0, the bolus coefficients and the
// effect-site peak time; with --report also the PK report file. A patient outside the
// population the set was fitted on (or an implausible kinetic file) is refused unless
// --outside-population says the researcher knows. With --target the model holds that target
// (plasma or effect-site steering in control intervals, as a session steers) for --hold
// minutes and then gives the decrement times after the stop: the context-sensitive half-time
// and the times to fall to --decrement-to, else to the drug's awakening concentration.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/decrement_summary.h"
#include "cli/option_reader.h"
#include "cli/recording_read_lock.h"
#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "pk/population_check.h"
#include "platform/console_user_interface.h"
#include "platform/user_interface_warnings.h"
#include "settings/session_configuration.h"

namespace cli {

namespace {

constexpr std::string_view kUsage =
    "peloran-cli kinetics --drug NAME|INDEX --set N --weight KG --height CM --age Y [OPTIONS]";
constexpr std::string_view kDescription =
    "Computes the model of one drug in one patient as a session start does and prints the\n"
    "kinetic summary, the exponents and ke0 (per minute), the bolus coefficients and the\n"
    "second at which the effect-site concentration peaks after a control interval's infusion.\n"
    "A patient outside the population the set was fitted on (age, weight, height, the\n"
    "James lean body mass past its maximum) or a kinetic file with implausible constants\n"
    "is refused with the reason, unless --outside-population is given.\n"
    "With --target the target is held for --hold minutes as a session steers it, and the\n"
    "amount and volume given, the context-sensitive half-time and the times for the plasma\n"
    "and effect-site concentrations to fall to --decrement-to (default the drug's awakening\n"
    "concentration, as the catalogue cites it) after the stop are printed.\n"
    "'peloran-cli drugs' lists the drugs and their sets.";

constexpr std::array<OptionSpec, 19> kOptions = {{
    {"drug", "NAME|INDEX", "drug by list name (any case) or index 0-19"},
    {"set", "N", "parameter set index of the drug"},
    {"weight", "KG", "patient weight, 3-200 kg"},
    {"height", "CM", "patient height, whole cm 50-250"},
    {"age", "Y", "patient age, whole years 1-120"},
    {"female", "", "the patient is female (default male)"},
    {"heart-failure", "", "the patient has heart failure (lidocaine sets)"},
    {"infusate", "C", "syringe contents, mg/ml (ug/ml for drugs dosed in ug); default the drug's"},
    {"kin", "FILE", "kinetic file of the external drug (index 19)"},
    {"outside-population", "", "go on with a patient outside the set's studied population"},
    {"report", "BASEPATH", "write the PK report BASEPATH.pk"},
    {"overwrite", "", "replace an existing BASEPATH.pk"},
    {"subject", "NAME", "patient name for the PK report"},
    {"operator", "NAME", "operator name for the PK report"},
    {"quiet", "", "print only the summary and errors (as always)"},
    {"target", "C", "hold this target per ml, then give the decrement times after the stop"},
    {"hold", "MIN", "minutes the target is held before the stop, 1-1440 (default 60)"},
    {"mode", "MODE", "steering of the held target: plasma (default) or effect"},
    {"decrement-to", "C", "decrement times to C per ml (default the drug's awakening value)"},
}};

constexpr std::int16_t kControlIntervalSeconds = 10;
constexpr double kDefaultHoldMinutes = 60;
constexpr double kMaxHoldMinutes = 1440;
constexpr double kSecondsPerMinute = 60;

struct KineticsRequest {
  std::int32_t drug = 0;
  std::int32_t set = 0;
  double weight = 0;
  long height = 0;
  long age = 0;
  bool female = false;
  bool heartFailure = false;
  bool outsidePopulation = false;
  double infusate = 0;
  // The held target and what follows its stop; no target, no decrement.
  std::optional<double> target;
  double holdMinutes = kDefaultHoldMinutes;
  bool effectSite = false;
  std::optional<double> decrementTo;
  std::string kineticFile;
  std::string reportBasePath;
  std::string subject;
  std::string operatorName;
};

void ReadHeldTarget(OptionReader& reader, const ParsedOptions& options, KineticsRequest& request) {
  request.target = reader.OptionalNumber("target");
  request.decrementTo = ReadDecrementTo(reader);
  if (options.Has("hold")) {
    reader.Number("hold", 1, kMaxHoldMinutes, "minutes", request.holdMinutes);
  }
  const std::string mode = options.Value("mode").value_or("plasma");
  if (mode != "plasma" && mode != "effect") {
    reader.Fail("--mode '" + mode + "' is not plasma or effect");
  }
  request.effectSite = mode == "effect";
  if (!request.target) {
    for (const char* name : {"hold", "mode", "decrement-to"}) {
      if (options.Has(name)) {
        reader.Fail(std::string("--") + name +
                    " needs --target, the concentration held before "
                    "the stop");
      }
    }
  } else if (!(*request.target > 0)) {
    reader.Fail("--target " + options.Value("target").value_or("") + " is not above 0");
  }
}

void ReadPatient(OptionReader& reader, const ParsedOptions& options, KineticsRequest& request) {
  // The limits of the configuration dialog.
  reader.Number("weight", 3, 200, "kg", request.weight);
  reader.Whole("height", 50, 250, "cm", request.height);
  reader.Whole("age", 1, 120, "years", request.age);
  request.female = options.Has("female");
  request.heartFailure = options.Has("heart-failure");
  request.outsidePopulation = options.Has("outside-population");
  request.infusate = ReadInfusate(reader);
  request.subject = options.Value("subject").value_or("");
  request.operatorName = options.Value("operator").value_or("");
  request.reportBasePath = options.Value("report").value_or("");
  if (options.Has("report") && request.reportBasePath.empty()) {
    reader.Fail("--report needs a base path");
  }
}

// A report beside a recording belongs to it: a replay reads its units and patient from it.
void CheckReportFile(OptionReader& reader, const ParsedOptions& options,
                     const KineticsRequest& request) {
  if (!reader.ok() || request.reportBasePath.empty()) {
    return;
  }
  const std::string report = request.reportBasePath + ".pk";
  std::error_code error;
  if (RecordingReadLock::IsReadByReplay(report)) {
    reader.Fail(report + " is in use by another session or read by a running replay");
  } else if (std::filesystem::exists(report, error) && !options.Has("overwrite")) {
    reader.Fail(report + " exists (--overwrite replaces it)");
  }
}

void PrintLine(std::ostream& out, const char* format, double value) {
  char line[128];
  std::snprintf(line, sizeof line, format, value);
  out << line;
}

void PrintResults(const std::string& summary, const CPkModel& model, int peakTime,
                  std::ostream& out) {
  out << summary << "\n";
  PrintLine(out, "lambda1 = %f / minute\n", model.mLambda[1] * 60);
  PrintLine(out, "lambda2 = %f / minute\n", model.mLambda[2] * 60);
  PrintLine(out, "lambda3 = %f / minute\n", model.mLambda[3] * 60);
  PrintLine(out, "ke0 = %f / minute\n", model.mLambda[4] * 60);
  out << "bolus coefficients (concentration per amount given):\n";
  const char* plasma[] = {"", "p_coef[1] = %f\n", "p_coef[2] = %f\n", "p_coef[3] = %f\n"};
  for (std::size_t i = 1; i <= 3; ++i) {
    PrintLine(out, plasma[i], model.p_coef[i] * model.mLambda[i]);
  }
  const char* effect[] = {"", "e_coef[1] = %f\n", "e_coef[2] = %f\n", "e_coef[3] = %f\n",
                          "e_coef[4] = %f\n"};
  for (std::size_t i = 1; i <= 4; ++i) {
    PrintLine(out, effect[i], model.e_coef[i] * model.mLambda[i]);
  }
  out << "peak time = " << peakTime << " seconds\n";
}

// The target held as a session's infusion steps hold it, each rate running until the next
// step; returns the amount given and leaves the state at the stop.
double HoldTarget(CPkModel& model, const KineticsRequest& request, PkState& state) {
  const auto holdSeconds = static_cast<std::int32_t>(request.holdMinutes * kSecondsPerMinute);
  std::int16_t peakEstimate = 0;
  double amount = 0;
  for (std::int32_t t = 0; t < holdSeconds;) {
    std::int16_t wait = 0;
    const double rate = model.FindInfusionRate(state, *request.target, wait,
                                               request.effectSite ? 1 : 0, peakEstimate);
    const std::int32_t step =
        std::min(model.interval + std::max<std::int32_t>(wait, 0), holdSeconds - t);
    model.Advance(rate * step / model.infusateConcentration, state, step, 1);
    amount += rate * step;
    t += step;
  }
  return amount;
}

void PrintDecrement(CPkModel& model, const KineticsRequest& request, std::ostream& out) {
  PkState state;
  const double amount = HoldTarget(model, request, state);
  const std::string unit(model.amountUnit);
  char line[256];
  std::snprintf(line, sizeof line,
                "held %g min at %s target of %g %s/ml: %.2f %s, %.2f ml of %g %s/ml\n",
                request.holdMinutes, request.effectSite ? "an effect-site" : "a plasma",
                *request.target, model.concentrationUnit, amount, unit.c_str(),
                amount / model.infusateConcentration, model.infusateConcentration, unit.c_str());
  out << line << FormatDecrement(SummariseDecrement(model, state, request.decrementTo));
}

// The syringe contents against the drug's plausible maximum, once the model has the drug.
bool CheckInfusate(const CPkModel& model, const KineticsRequest& request, std::ostream& err) {
  settings::SessionConfiguration c;
  c.drugIndex = request.drug;
  c.setIndex = model.pkSet;
  c.infusateConcentration = request.infusate;
  const std::string problem = settings::InfusateProblem(c, model);
  if (!problem.empty()) {
    err << "peloran-cli kinetics: --infusate: " << problem << "\n";
    return false;
  }
  return true;
}

// The held target within the drug's range, once the model has the drug.
bool CheckTarget(const CPkModel& model, const KineticsRequest& request, std::ostream& err) {
  if (!request.target || *request.target <= model.maxConcentration) {
    return true;
  }
  err << "peloran-cli kinetics: --target " << *request.target << " is above the drug's highest "
      << "target, " << model.maxConcentration << " " << model.concentrationUnit << "/ml\n";
  return false;
}

// The population rail: a refusal ends the command; with --outside-population it is said on
// stderr and recorded in the PK report.
bool PassPopulationRail(CPkModel& model, bool outsidePopulation, std::ostream& err) {
  std::string refusal;
  if (model.CheckPopulation(refusal) == CPopulationCheck::kWithinPopulation) {
    return true;
  }
  if (!outsidePopulation) {
    err << "peloran-cli kinetics: refused: " << refusal << "\n"
        << "peloran-cli kinetics: --outside-population goes on all the same\n";
    return false;
  }
  err << "peloran-cli kinetics: outside the studied population, going on as "
         "--outside-population asks: "
      << refusal << "\n";
  model.AcceptOutsidePopulation(refusal);
  return true;
}

int ParseCommandLine(std::span<const std::string> arguments, CommandContext& context,
                     ParsedOptions& options) {
  if (const std::optional<int> ended =
          ReadCommandOptions(options, kOptions, arguments, {kUsage, kDescription},
                             "peloran-cli kinetics: ", context)) {
    return *ended;
  }
  return -1;
}

int RunKinetics(std::span<const std::string> arguments, CommandContext& context) {
  ParsedOptions options;
  if (const int exit = ParseCommandLine(arguments, context, options); exit >= 0) {
    return exit;
  }
  OptionReader reader("kinetics", options, context.err);
  KineticsRequest request;
  request.drug = ReadDrugOption(reader, true).value_or(0);
  ReadPatient(reader, options, request);
  ReadHeldTarget(reader, options, request);
  request.kineticFile = ReadKineticFileOption(reader, request.drug);
  CheckReportFile(reader, options, request);

  platform::ConsoleUserInterface ui(platform::ConsoleAnswerPolicy::kAcceptAll, context.err,
                                    std::cin);
  platform::UserInterfaceWarnings warnings(&ui);
  CPkModel model(&warnings);
  LoadKineticFile(reader, model, request.drug, request.kineticFile);
  request.set = ReadSetOption(reader, model, request.drug, true).value_or(0);
  if (!reader.ok()) {
    return kExitUsage;
  }

  model.SetPatient(request.subject, static_cast<std::int16_t>(request.height), request.female,
                   static_cast<std::int16_t>(request.age), static_cast<float>(request.weight),
                   request.heartFailure, request.drug, request.set, kControlIntervalSeconds,
                   static_cast<float>(request.infusate));
  if (!CheckInfusate(model, request, context.err) || !CheckTarget(model, request, context.err)) {
    return kExitUsage;
  }
  if (!PassPopulationRail(model, request.outsidePopulation, context.err)) {
    return kExitFailed;
  }
  // The summary of the per-minute constants as the set gave them.
  const std::string summary = model.DescribeKinetics();
  const int peakTime = model.Initialize(request.reportBasePath, request.operatorName);
  if (peakTime == CPkModel::kUnusable) {
    context.err << "peloran-cli kinetics: the model cannot be used: " << model.UnusableReason()
                << "\n";
    return kExitFailed;
  }
  PrintResults(summary, model, peakTime, context.out);
  if (request.target) {
    PrintDecrement(model, request, context.out);
  }
  if (!request.reportBasePath.empty() && !model.IsOpen()) {
    context.err << "peloran-cli kinetics: the PK report " << request.reportBasePath
                << ".pk could not be written\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

const Command& KineticsCommand() {
  static constexpr Command kCommand{
      "kinetics", "one patient's model: summary, exponents, ke0, peak time", RunKinetics};
  return kCommand;
}

}  // namespace cli
