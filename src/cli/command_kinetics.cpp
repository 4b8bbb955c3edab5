// peloran-cli kinetics: one patient, drug and parameter set through the model as a session
// start configures it: the kinetic summary, the exponents, ke0, the bolus coefficients and the
// effect-site peak time; with --report also the PK report file.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "platform/console_user_interface.h"

namespace cli {

namespace {

constexpr std::string_view kUsage =
    "peloran-cli kinetics --drug NAME|INDEX --set N --weight KG --height CM --age Y [OPTIONS]";
constexpr std::string_view kDescription =
    "Computes the model of one drug in one patient as a session start does and prints the\n"
    "kinetic summary, the exponents and ke0 (per minute), the bolus coefficients and the\n"
    "second at which the effect-site concentration peaks after a control interval's infusion.\n"
    "'peloran-cli drugs' lists the drugs and their sets.";

constexpr std::array<OptionSpec, 12> kOptions = {{
    {"drug", "NAME|INDEX", "drug by list name (any case) or index 0-19"},
    {"set", "N", "parameter set index of the drug"},
    {"weight", "KG", "patient weight, 3-200 kg"},
    {"height", "CM", "patient height, whole cm 50-250"},
    {"age", "Y", "patient age, whole years 1-120"},
    {"female", "", "the patient is female (default male)"},
    {"heart-failure", "", "the patient has heart failure (lidocaine sets)"},
    {"infusate", "C", "syringe concentration, amount/ml 0-5000 (0: drug default)"},
    {"kin", "FILE", "kinetic file of the external drug (index 19)"},
    {"report", "BASEPATH", "write the PK report BASEPATH.pk"},
    {"subject", "NAME", "patient name for the PK report"},
    {"operator", "NAME", "operator name for the PK report"},
}};

constexpr std::int16_t kControlIntervalSeconds = 10;

struct KineticsRequest {
  std::int32_t drug = 0;
  std::int32_t set = 0;
  double weight = 0;
  long height = 0;
  long age = 0;
  bool female = false;
  bool heartFailure = false;
  double infusate = 0;
  std::string kineticFile;
  std::string reportBasePath;
  std::string subject;
  std::string operatorName;
};

// Collects the first problem with the options; the command then ends with a usage error.
class RequestReader {
 public:
  RequestReader(const ParsedOptions& options, std::ostream& err) : options_(options), err_(err) {}

  bool ok() const { return ok_; }

  std::optional<std::string> Required(std::string_view name) {
    std::optional<std::string> value = options_.Value(name);
    if (!value) {
      Fail("option --" + std::string(name) + " is required");
    }
    return value;
  }

  void Number(std::string_view name, double low, double high, std::string_view unit,
              double& value) {
    const std::optional<std::string> text = Required(name);
    if (text) {
      NumberText(name, *text, low, high, unit, value);
    }
  }

  void NumberText(std::string_view name, const std::string& text, double low, double high,
                  std::string_view unit, double& value) {
    if (!ParseNumber(text, value)) {
      Fail("--" + std::string(name) + " '" + text + "' is not a number");
    } else if (value < low || value > high) {
      Fail(Range(name, text, low, high, unit));
    }
  }

  void Whole(std::string_view name, long low, long high, std::string_view unit, long& value) {
    const std::optional<std::string> text = Required(name);
    if (!text) {
      return;
    }
    if (!ParseInteger(*text, value)) {
      Fail("--" + std::string(name) + " '" + *text + "' is not a whole number");
    } else if (value < low || value > high) {
      Fail(Range(name, *text, static_cast<double>(low), static_cast<double>(high), unit));
    }
  }

  void Fail(const std::string& message) {
    if (ok_) {
      err_ << "peloran-cli kinetics: " << message << "\n";
    }
    ok_ = false;
  }

 private:
  static std::string Range(std::string_view name, const std::string& text, double low, double high,
                           std::string_view unit) {
    char range[96];
    std::snprintf(range, sizeof range, "%g to %g", low, high);
    return "--" + std::string(name) + " " + text + " is outside " + range + " " + std::string(unit);
  }

  const ParsedOptions& options_;
  std::ostream& err_;
  bool ok_ = true;
};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// A drug by its index or by its list text in any case; -1 when there is no such drug.
std::int32_t FindDrug(const std::string& text) {
  long index = 0;
  if (ParseInteger(text, index)) {
    return index >= 0 && index < drug_catalogue::kDrugCount ? static_cast<std::int32_t>(index) : -1;
  }
  for (std::int32_t drug = 0; drug < drug_catalogue::kDrugCount; ++drug) {
    if (EqualIgnoringCase(text, drug_catalogue::ListText(drug))) {
      return drug;
    }
  }
  return -1;
}

void ReadDrug(RequestReader& reader, KineticsRequest& request) {
  const std::optional<std::string> text = reader.Required("drug");
  if (!text) {
    return;
  }
  request.drug = FindDrug(*text);
  if (request.drug < 0) {
    reader.Fail("unknown drug '" + *text + "' (see 'peloran-cli drugs')");
  }
}

void ReadPatient(RequestReader& reader, const ParsedOptions& options, KineticsRequest& request) {
  // The limits of the configuration dialog.
  reader.Number("weight", 3, 200, "kg", request.weight);
  reader.Whole("height", 50, 250, "cm", request.height);
  reader.Whole("age", 1, 120, "years", request.age);
  request.female = options.Has("female");
  request.heartFailure = options.Has("heart-failure");
  if (const std::optional<std::string> infusate = options.Value("infusate")) {
    reader.NumberText("infusate", *infusate, 0, 5000, "amount/ml", request.infusate);
  }
  request.subject = options.Value("subject").value_or("");
  request.operatorName = options.Value("operator").value_or("");
  request.reportBasePath = options.Value("report").value_or("");
  if (options.Has("report") && request.reportBasePath.empty()) {
    reader.Fail("--report needs a base path");
  }
}

bool IsReadableFile(const std::string& path) {
  std::ifstream file(path);
  return file.is_open() && !std::filesystem::is_directory(path);
}

void ReadKineticFile(RequestReader& reader, const ParsedOptions& options,
                     KineticsRequest& request) {
  request.kineticFile = options.Value("kin").value_or("");
  if (!reader.ok()) {
    return;
  }
  if (request.drug == drug_catalogue::kExternal && request.kineticFile.empty()) {
    reader.Fail("the external drug needs --kin FILE");
  } else if (request.drug != drug_catalogue::kExternal && !request.kineticFile.empty()) {
    reader.Fail("--kin applies to the external drug (index 19) only");
  } else if (!request.kineticFile.empty() && !IsReadableFile(request.kineticFile)) {
    reader.Fail("cannot read the kinetic file '" + request.kineticFile + "'");
  }
}

// The set is checked against the drug's list, which for the external drug comes from its
// kinetic file, so the model must have read that file first.
void ReadSet(RequestReader& reader, const CPkModel& model, KineticsRequest& request) {
  const std::optional<std::string> text = reader.Required("set");
  if (!reader.ok()) {
    return;
  }
  long set = 0;
  if (!ParseInteger(*text, set)) {
    reader.Fail("--set '" + *text + "' is not a whole number");
    return;
  }
  std::vector<std::string> sets;
  model.FillSetList(sets, request.drug);
  if (set < 0 || set >= static_cast<long>(sets.size())) {
    reader.Fail("drug " + std::string(drug_catalogue::ListText(request.drug)) + " has no set " +
                *text + " (sets 0-" + std::to_string(static_cast<long>(sets.size()) - 1) + ")");
    return;
  }
  request.set = static_cast<std::int32_t>(set);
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

int ParseCommandLine(std::span<const std::string> arguments, CommandContext& context,
                     ParsedOptions& options) {
  switch (options.Parse(kOptions, arguments)) {
    case ParsedOptions::Outcome::kHelp:
      context.out << FormatHelp(kUsage, kDescription, kOptions);
      return kExitOk;
    case ParsedOptions::Outcome::kError:
      context.err << "peloran-cli kinetics: " << options.Error() << "\n";
      return kExitUsage;
    case ParsedOptions::Outcome::kParsed:
      break;
  }
  return -1;
}

int RunKinetics(std::span<const std::string> arguments, CommandContext& context) {
  ParsedOptions options;
  if (const int exit = ParseCommandLine(arguments, context, options); exit >= 0) {
    return exit;
  }
  RequestReader reader(options, context.err);
  KineticsRequest request;
  ReadDrug(reader, request);
  ReadPatient(reader, options, request);
  ReadKineticFile(reader, options, request);

  platform::ConsoleUserInterface ui(platform::ConsoleAnswerPolicy::kAcceptAll, context.err,
                                    std::cin);
  CPkModel model(&ui);
  if (reader.ok() && request.drug == drug_catalogue::kExternal) {
    model.SetKineticFileName(request.kineticFile);
    // The reader has said what is wrong with the file; its fallback set is no patient's.
    if (model.ReadKineticFile(request.drug) != CPkModel::kKineticFileRead) {
      reader.Fail("the kinetic file '" + request.kineticFile + "' is not valid");
    }
  }
  ReadSet(reader, model, request);
  if (!reader.ok()) {
    return kExitUsage;
  }

  model.SetPatient(request.subject, static_cast<std::int16_t>(request.height), request.female,
                   static_cast<std::int16_t>(request.age), static_cast<float>(request.weight),
                   request.heartFailure, request.drug, request.set, kControlIntervalSeconds,
                   static_cast<float>(request.infusate));
  // The summary describes the per-minute constants, which Initialize converts in place.
  const std::string summary = model.DescribeKinetics();
  const int peakTime = model.Initialize(request.reportBasePath, request.operatorName);
  if (peakTime == CPkModel::kUnusable) {
    context.err << "peloran-cli kinetics: the model cannot be used: " << model.UnusableReason()
                << "\n";
    return kExitFailed;
  }
  PrintResults(summary, model, peakTime, context.out);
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
