// The options of `peloran-cli simulate` and `peloran-cli real`, read over the user's settings
// as the configuration dialog would show them, and checked as the dialog checks them.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/calculation_request.h"
#include "cli/closed_loop_options.h"
#include "cli/command_options.h"
#include "cli/configuration_description.h"
#include "cli/decrement_summary.h"
#include "cli/device_options.h"
#include "cli/option_reader.h"
#include "cli/session_file_name.h"
#include "cli/session_outputs.h"
#include "cli/session_request.h"
#include "cli/settings_file_check.h"
#include "devices/pumps/simulated_pump.h"
#include "pk/drug_catalogue.h"
#include "pk/hill_parameters.h"
#include "pk/pk_model.h"
#include "platform/console_user_interface.h"
#include "platform/ini_settings_store.h"
#include "platform/system_clock.h"
#include "platform/system_mode.h"
#include "platform/user_interface_warnings.h"
#include "settings/settings_io.h"

namespace cli {

namespace {

namespace mode = settings::configured_mode;
namespace limits = settings::configuration_limits;

constexpr long Whole(double limit) {
  return static_cast<long>(limit);
}

constexpr std::array<OptionSpec, 12> kPatientOptions = {{
    {"drug", "NAME|INDEX", "drug by list name (any case) or index 0-19"},
    {"set", "N", "parameter set index of the drug (default 0 with --drug)"},
    {"weight", "KG", "patient weight, 3-200 kg (decimals allowed)"},
    {"height", "CM", "patient height, whole cm 50-250"},
    {"age", "Y", "patient age, whole years 1-120"},
    {"female", "", "the patient is female (default male)"},
    {"heart-failure", "", "the patient has heart failure (lidocaine sets)"},
    {"kin", "FILE", "kinetic file of the external drug (index 19)"},
    {"infusate", "C", "syringe contents, mg/ml (ug/ml for drugs dosed in ug); default the drug's"},
    {"subject", "NAME", "patient name (proposes the file name)"},
    {"operator", "NAME", "operator name"},
    {"outside-population", "", "go on where the patient lies outside the set's population"},
}};

constexpr std::array<OptionSpec, 16> kSessionOptions = {{
    {"mode", "MODE", "plasma, effect (site steering), manual (bolus/infusion) or closed-loop"},
    {"target", "C", "initial target concentration per ml, 0 to the drug's maximum"},
    {"schedule", "T:C,...", "target C from session second T on, e.g. 1800:2"},
    {"manual-rate", "ML_H", "manual infusion rate in manual mode, 0-1200 ml/h"},
    {"bolus", "ML", "bolus to give at the start in manual mode, 0-60 ml"},
    {"duration", "S", "seconds of session time after Start (required)"},
    {"store-interval", "S", "store a data line every S seconds, 1-50"},
    {"out", "DIR", "folder of the session files (default: the stored one, else here)"},
    {"name", "NAME", "file name of the session files (default: subject and date)"},
    {"yes", "", "accept the terms of usage and the device warnings"},
    {"overwrite", "", "replace existing session files of the same name"},
    {"save-settings", "", "store this configuration in the settings file"},
    {"settings", "FILE", "settings file to use instead of the user's"},
    {"progress", "", "show progress on stderr even when it is no terminal"},
    {"quiet", "", "print only the summary and errors (with --yes)"},
    {"every", "S", "add the course of the session to the summary, a row every S seconds"},
}};

constexpr std::array<OptionSpec, 2> kTimeOptions = {{
    {"fast", "", "simulate fast: the clock jumps to each infusion step"},
    {"real-time", "", "run at the pace of the wall clock (default: virtual time)"},
}};

// What a live session's summary adds.
constexpr std::array<OptionSpec, 1> kSummaryOptions = {{
    {"decrement-to", "C", "decrement times to C per ml (default the drug's awakening value)"},
}};

// A Calculation session's own options: the recording's model is kept unless one says otherwise.
constexpr std::array<OptionSpec, 4> kRecordingOptions = {{
    {"override-drug", "", "calculate with another drug or set than the recording's"},
    {"override-patient", "", "calculate with another patient than the recording's"},
    {"male", "", "the patient is male (to override a female recording)"},
    {"no-heart-failure", "", "the patient has no heart failure (to override the recording)"},
}};

constexpr std::int32_t kMaxDurationSeconds = 30 * 24 * 3600;
constexpr double kMaxBolusMl = 60;  // the largest syringe the pumps take
constexpr std::string_view kStoredDefaultPath = "c:\\";

constexpr std::string_view kSimulateUsage = "peloran-cli simulate --duration S [OPTIONS]";
constexpr std::string_view kSimulateDescription =
    "Runs a Simulation session headless: the terms of usage, the configuration (the stored\n"
    "settings with the options below over them), the simulated pump, the session files\n"
    "DIR/NAME.plr, .err and .pk, Start, and the control cycle for --duration seconds of\n"
    "session time; then prints the final concentrations, the volume and amount infused and\n"
    "the number of data lines. Virtual time by default: an hour passes in moments.\n"
    "--mode closed-loop rehearses closed loop on the simulated patient: the induction,\n"
    "the set-up button at the --induction-step seconds, closed loop on at --closed-loop-on\n"
    "with the switch-on questions answered from the options; the summary adds the final\n"
    "BIS and the second BIS first came within 5 of its target.";
constexpr std::string_view kRealUsage = "peloran-cli real --duration S [OPTIONS]";
constexpr std::string_view kRealDescription =
    "Runs a Real session headless on the wall clock: as 'simulate', with the pump and the\n"
    "monitors of the options below on their serial lines. The device warnings are shown and\n"
    "asked on the terminal unless --yes accepts them. --mode closed-loop runs closed loop\n"
    "on the EEG monitor's BIS with the closed-loop options of 'simulate': the induction,\n"
    "the set-up button, the switch-on and the closed-loop figures in the summary.";

std::vector<OptionSpec> OptionsOf(std::string_view command) {
  const bool real = command == "real";
  std::vector<OptionSpec> specs(kPatientOptions.begin(), kPatientOptions.end());
  specs.insert(specs.end(), kSessionOptions.begin(), kSessionOptions.end());
  if (command == "calculate") {
    specs.insert(specs.end(), kRecordingOptions.begin(), kRecordingOptions.end());
  } else {
    specs.insert(specs.end(), kSummaryOptions.begin(), kSummaryOptions.end());
  }
  if (real) {
    const std::span<const OptionSpec> devices = DeviceOptionSpecs();
    specs.insert(specs.end(), devices.begin(), devices.end());
  } else {
    specs.insert(specs.end(), kTimeOptions.begin(), kTimeOptions.end());
  }
  const std::vector<OptionSpec> closedLoop = ClosedLoopOptionSpecs(command);
  specs.insert(specs.end(), closedLoop.begin(), closedLoop.end());
  return specs;
}

std::int32_t ToInt32(long value) {
  return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// What decides the dose and is not given as an option: "--drug", "--mode", "--target" (unless
// manual), "--bis-target" (closed loop).
std::vector<std::string> MissingDoseOptions(const ParsedOptions& options) {
  std::vector<std::string> missing;
  for (const char* name : {"drug", "mode"}) {
    if (!options.Has(name)) {
      missing.push_back(std::string("--") + name);
    }
  }
  const std::string modeText = options.Value("mode").value_or("");
  if (modeText != "manual" && !options.Has("target")) {
    missing.emplace_back("--target");
  }
  if (modeText == "closed-loop" && !options.Has("bis-target")) {
    missing.emplace_back("--bis-target");
  }
  return missing;
}

void ReadRunOptions(OptionReader& reader, bool real, SessionRequest& request) {
  const ParsedOptions& options = reader.Options();
  long duration = 0;
  reader.Whole("duration", 1, kMaxDurationSeconds, "seconds", duration);
  request.durationSeconds = static_cast<std::int32_t>(duration);
  request.fast = options.Has("fast");
  request.virtualTime = !real && !options.Has("real-time");
  if (options.Has("fast") && options.Has("real-time")) {
    reader.Fail("--fast and --real-time contradict each other (--fast jumps the clock ahead)");
  }
  request.yes = options.Has("yes");
  request.overwrite = options.Has("overwrite");
  request.outsidePopulation = options.Has("outside-population");
  request.saveSettings = options.Has("save-settings");
  request.progress = options.Has("progress");
  request.quiet = options.Has("quiet");
  if (options.Has("every")) {
    long every = 0;
    reader.Whole("every", 1, kMaxDurationSeconds, "seconds", every);
    request.everySeconds = static_cast<std::int32_t>(every);
  }
  request.decrementTo = ReadDecrementTo(reader);
  request.settingsPath = options.Value("settings").value_or("");
  if (options.Has("settings") && request.settingsPath.empty()) {
    reader.Fail("--settings needs a file");
  } else if (options.Has("settings")) {
    // A settings file yet to be made gives nothing: the options must give what it would.
    const bool nothingFromIt = request.saveSettings || MissingDoseOptions(options).empty();
    if (const std::string problem = SettingsFileProblem(request.settingsPath, nothingFromIt);
        !problem.empty()) {
      reader.Fail(problem);
    }
  }
  if (request.settingsPath.empty()) {
    request.settingsPath = platform::IniSettingsStore::DefaultPathFromEnvironment();
  }
}

// The external drug's kinetic file: the one given, else the one the settings name. A drug
// given anew starts at its first set; a recording's drug named again keeps the recorded set.
void ReadDrugAndSet(OptionReader& reader, CPkModel& model, bool recorded, SessionRequest& request) {
  settings::SessionConfiguration& c = request.configuration;
  const std::int32_t drugBefore = c.drugIndex;
  if (const std::optional<std::int32_t> drug = ReadDrugOption(reader, false)) {
    if (!recorded || *drug != c.drugIndex) {
      c.setIndex = 0;
    }
    c.drugIndex = *drug;
  }
  const bool storedFile = c.drugIndex == drug_catalogue::kExternal &&
                          !reader.Options().Has("kin") && !c.externalKineticFileName.empty();
  request.kineticFile =
      storedFile ? c.externalKineticFileName : ReadKineticFileOption(reader, c.drugIndex);
  LoadKineticFile(reader, model, c.drugIndex, request.kineticFile);
  if (c.drugIndex == drug_catalogue::kExternal) {
    c.externalKineticFileName = request.kineticFile;
  }
  if (const std::optional<std::int32_t> set = ReadSetOption(reader, model, c.drugIndex, false)) {
    c.setIndex = *set;
  }
  // A recording's syringe stays as recorded unless the option names another, or another drug
  // is calculated with, whose syringe the recording's says nothing of.
  if (reader.Options().Has("infusate")) {
    c.infusateConcentration = ReadInfusate(reader);
  } else if (!recorded || c.drugIndex != drugBefore) {
    c.infusateConcentration = 0;
  }
}

// A live session's patient is male without heart failure unless the options say otherwise;
// a recorded patient stays as recorded unless they do.
void ReadPatient(OptionReader& reader, bool recorded, SessionRequest& request) {
  settings::SessionConfiguration& c = request.configuration;
  const ParsedOptions& options = reader.Options();
  c.weightKg = reader.OptionalNumber("weight").value_or(c.weightKg);
  // The model computes with whole centimetres and whole years, as the kinetics command does.
  long whole = 0;
  if (options.Has("height")) {
    reader.Whole("height", Whole(limits::kMinHeightCm), Whole(limits::kMaxHeightCm), "cm", whole);
    c.heightCm = static_cast<double>(whole);
  }
  if (options.Has("age")) {
    reader.Whole("age", Whole(limits::kMinAgeYears), Whole(limits::kMaxAgeYears), "years", whole);
    c.ageYears = static_cast<double>(whole);
  }
  if (options.Has("female") && options.Has("male")) {
    reader.Fail("--female and --male contradict each other");
  }
  if (options.Has("heart-failure") && options.Has("no-heart-failure")) {
    reader.Fail("--heart-failure and --no-heart-failure contradict each other");
  }
  if (options.Has("female") || options.Has("male") || !recorded) {
    c.gender = options.Has("female") ? 1 : 0;
  }
  if (options.Has("heart-failure") || options.Has("no-heart-failure") || !recorded) {
    c.heartFailure = options.Has("heart-failure");
  }
  c.patientName = options.Value("subject").value_or(recorded ? c.patientName : "");
  c.operatorName = options.Value("operator").value_or(c.operatorName);
}

// A closed-loop session runs on the simulated patient (simulate) or on the EEG monitor's line
// (real), with the anaesthetist's actions given by the closed-loop options.
void ReadMode(OptionReader& reader, SessionRequest& request) {
  settings::SessionConfiguration& c = request.configuration;
  if (const std::optional<std::string> text = reader.Options().Value("mode")) {
    if (*text == "plasma") {
      c.mode = mode::kPlasmaSteering;
    } else if (*text == "effect") {
      c.mode = mode::kEffectSiteSteering;
    } else if (*text == "manual") {
      c.mode = mode::kBolusInfusion;
    } else if (*text == "closed-loop") {
      c.mode = mode::kClosedLoop;
    } else {
      reader.Fail("--mode '" + *text + "' is not plasma, effect, manual or closed-loop");
    }
  } else if (c.mode == mode::kClosedLoop) {
    // The stored settings name none of the anaesthetist's actions (seconds, answers): the user
    // says what to do.
    reader.Fail(
        "the stored mode is closed loop; give --mode (closed-loop with its options runs it)");
  }
  c.initialConcentration = reader.OptionalNumber("target").value_or(c.initialConcentration);
  if (reader.Options().Has("target") && c.mode == mode::kBolusInfusion) {
    reader.Fail(
        "--target steers plasma, effect or closed-loop mode; manual mode runs at "
        "--manual-rate and --bolus");
  }
  if (const std::optional<long> interval = reader.OptionalWhole("store-interval")) {
    c.storeIntervalSeconds = ToInt32(*interval);
  }
  if (const std::optional<std::string> schedule = reader.Options().Value("schedule")) {
    if (const std::string problem = request.schedule.Parse(*schedule); !problem.empty()) {
      reader.Fail("--schedule: " + problem);
    }
  }
  request.manualRateMlH = reader.OptionalNumber("manual-rate");
  request.bolusMl = reader.OptionalNumber("bolus");
}

std::string FolderWithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') {
    folder.push_back('/');
  }
  return folder;
}

std::string ReadFileName(OptionReader& reader, const settings::SessionConfiguration& c) {
  const std::optional<std::string> name = reader.Options().Value("name");
  if (!name) {
    platform::SystemClock clock;
    return ProposeFileName(c.patientName, clock.LocalNow());
  }
  std::string base = *name;
  if (base.size() > 4 && base.ends_with(".plr")) {
    base.resize(base.size() - 4);
  }
  const bool dotsOnly = base.find_first_not_of('.') == std::string::npos;
  const bool control = std::any_of(base.begin(), base.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (dotsOnly || control || base.find('/') != std::string::npos) {
    reader.Fail("--name '" + *name + "' is not a file name (give the folder with --out)");
  }
  return base;
}

// A path stored by the Windows-era default is no folder here; the session then writes into
// the current folder.
void ReadFiles(OptionReader& reader, SessionRequest& request) {
  settings::SessionConfiguration& c = request.configuration;
  std::error_code error;
  if (const std::optional<std::string> out = reader.Options().Value("out")) {
    if (!std::filesystem::is_directory(*out, error)) {
      reader.Fail("--out '" + *out + "' is not a folder");
    }
    c.path = FolderWithSeparator(*out);
  } else if (c.path.empty() || c.path == kStoredDefaultPath ||
             !std::filesystem::is_directory(c.path, error)) {
    c.path = FolderWithSeparator(std::filesystem::current_path(error).string());
  } else {
    c.path = FolderWithSeparator(c.path);
  }
  c.fileName = ReadFileName(reader, c);
}

void CheckManualActions(OptionReader& reader, const SessionRequest& request) {
  const bool manual = request.configuration.mode == mode::kBolusInfusion;
  if ((request.manualRateMlH || request.bolusMl) && !manual) {
    reader.Fail("--manual-rate and --bolus need --mode manual");
  }
  if (request.manualRateMlH &&
      !(*request.manualRateMlH >= 0 && *request.manualRateMlH <= CSimulatedPump::kMaxRate)) {
    reader.Fail("--manual-rate is outside 0 to 1200 ml/h");
  }
  if (request.bolusMl && !(*request.bolusMl >= 0 && *request.bolusMl <= kMaxBolusMl)) {
    reader.Fail("--bolus is outside 0 to 60 ml");
  }
}

// The schedule's targets are typed into the session view, whose range is the drug's.
// The model of the configured drug, set and patient, whose range the targets must keep.
void ConfigureModel(CPkModel& model, const settings::SessionConfiguration& c) {
  model.SetPatient(c.patientName, static_cast<std::int16_t>(c.heightCm), c.gender,
                   static_cast<std::int16_t>(c.ageYears), static_cast<float>(c.weightKg),
                   c.heartFailure ? 1 : 0, c.drugIndex, c.setIndex,
                   static_cast<std::int16_t>(c.timeIncrementSeconds),
                   static_cast<float>(c.infusateConcentration));
}

void CheckSchedule(OptionReader& reader, const CPkModel& model, const SessionRequest& request) {
  if (request.schedule.empty()) {
    return;
  }
  const settings::SessionConfiguration& c = request.configuration;
  if (c.mode != mode::kPlasmaSteering && c.mode != mode::kEffectSiteSteering) {
    reader.Fail("--schedule needs --mode plasma or effect");
    return;
  }
  if (const std::string problem =
          request.schedule.CheckLimits(model.maxConcentration, request.durationSeconds);
      !problem.empty()) {
    reader.Fail("--schedule: " + problem);
  }
}

int ParseCommandLine(std::string_view command, std::span<const OptionSpec> specs,
                     std::span<const std::string> arguments, CommandContext& context,
                     ParsedOptions& options) {
  const bool real = command == "real";
  if (const std::optional<int> ended = ReadCommandOptions(
          options, specs, arguments,
          {real ? kRealUsage : kSimulateUsage, real ? kRealDescription : kSimulateDescription},
          "peloran-cli " + std::string(command) + ": ", context)) {
    return *ended;
  }
  return -1;
}

// The drug, set and patient of a recording as its PK report gave them.
struct Recording {
  settings::SessionConfiguration configuration;
  std::string setLabel;
};

std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string FirstWord(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) {
    return "";
  }
  return text.substr(start, text.find_first_of(" \t", start) - start);
}

// The report keeps six decimals of a float: what differs by less is the same value.
bool SameValue(double a, double b) {
  return std::fabs(a - b) < 1e-4;
}

std::string DrugText(std::int32_t drug, std::int32_t set, const std::string& setLabel) {
  return "drug " + std::to_string(drug) + " (" + std::string(drug_catalogue::ListText(drug)) +
         ") with set " + std::to_string(set) + (setLabel.empty() ? "" : " (" + setLabel + ")");
}

void RefuseContradiction(OptionReader& reader, const std::string& option,
                         const std::string& recorded, std::string_view override) {
  reader.Fail(option + " contradicts the recording, whose PK report gives " + recorded + "; " +
              std::string(override) + " calculates with another model");
}

void CheckRecordedDrug(OptionReader& reader, const Recording& recording,
                       const settings::SessionConfiguration& c) {
  const settings::SessionConfiguration& r = recording.configuration;
  const ParsedOptions& options = reader.Options();
  if (options.Has("override-drug")) {
    return;
  }
  if (c.drugIndex == r.drugIndex && c.setIndex == r.setIndex) {
    if (!SameValue(c.infusateConcentration, r.infusateConcentration)) {
      RefuseContradiction(reader, "--infusate " + options.Value("infusate").value_or(""),
                          "a syringe of " + Decimal(r.infusateConcentration) + " per ml",
                          "--override-drug");
    }
    return;
  }
  const std::string option = c.drugIndex != r.drugIndex
                                 ? "--drug " + options.Value("drug").value_or("")
                                 : "--set " + options.Value("set").value_or("");
  RefuseContradiction(reader, option, DrugText(r.drugIndex, r.setIndex, recording.setLabel),
                      "--override-drug");
}

void CheckRecordedPatient(OptionReader& reader, const Recording& recording,
                          const settings::SessionConfiguration& c) {
  const settings::SessionConfiguration& r = recording.configuration;
  const ParsedOptions& options = reader.Options();
  if (options.Has("override-patient")) {
    return;
  }
  const auto refuse = [&reader](const std::string& option, const std::string& recorded) {
    RefuseContradiction(reader, option, recorded, "--override-patient");
  };
  if (!SameValue(c.weightKg, r.weightKg)) {
    refuse("--weight " + Decimal(c.weightKg), "weight " + Decimal(r.weightKg) + " kg");
  } else if (!SameValue(c.heightCm, r.heightCm)) {
    refuse("--height " + Decimal(c.heightCm), "height " + Decimal(r.heightCm) + " cm");
  } else if (!SameValue(c.ageYears, r.ageYears)) {
    refuse("--age " + Decimal(c.ageYears), "age " + Decimal(r.ageYears) + " years");
  } else if (c.gender != r.gender) {
    refuse(c.gender == 1 ? "--female" : "--male",
           r.gender == 1 ? "a female patient" : "a male patient");
  } else if (c.heartFailure != r.heartFailure) {
    refuse(c.heartFailure ? "--heart-failure" : "--no-heart-failure",
           r.heartFailure ? "a patient with heart failure" : "a patient without heart failure");
  } else if (FirstWord(c.patientName) != FirstWord(r.patientName)) {
    // The report keeps the name up to its first blank.
    refuse("--subject '" + c.patientName + "'", "the subject '" + r.patientName + "'");
  }
}

// What the recording had, for the new report, when the options changed it.
std::vector<std::string> OverrideNotes(const Recording& recording,
                                       const settings::SessionConfiguration& c) {
  const settings::SessionConfiguration& r = recording.configuration;
  const bool drugChanged = c.drugIndex != r.drugIndex || c.setIndex != r.setIndex ||
                           !SameValue(c.infusateConcentration, r.infusateConcentration);
  const bool patientChanged =
      !SameValue(c.weightKg, r.weightKg) || !SameValue(c.heightCm, r.heightCm) ||
      !SameValue(c.ageYears, r.ageYears) || c.gender != r.gender ||
      c.heartFailure != r.heartFailure || FirstWord(c.patientName) != FirstWord(r.patientName);
  std::vector<std::string> notes;
  if (!drugChanged && !patientChanged) {
    return notes;
  }
  notes.emplace_back("Model overridden: this calculation's model is not the recording's\n");
  notes.emplace_back("The concentrations are the recording's, replayed\n");
  char line[400];
  if (drugChanged) {
    std::snprintf(line, sizeof line, "Recorded drug: %i, %s, PK set %i, %s\n", r.drugIndex,
                  std::string(drug_catalogue::ListText(r.drugIndex)).c_str(), r.setIndex,
                  recording.setLabel.c_str());
    notes.emplace_back(line);
    std::snprintf(line, sizeof line, "Recorded infusate: %f per ml\n", r.infusateConcentration);
    notes.emplace_back(line);
  }
  if (patientChanged) {
    std::snprintf(line, sizeof line,
                  "Recorded patient: %s, weight %f kg, height %f cm, age %f years, %s, %s\n",
                  r.patientName.c_str(), r.weightKg, r.heightCm, r.ageYears,
                  r.gender == 1 ? "female" : "male",
                  r.heartFailure ? "heart failure" : "no heart failure");
    notes.emplace_back(line);
  }
  return notes;
}

// The recording's PK report read by a model that shows no message: the command says what is
// wrong with the file itself.
int ReadRecording(const std::string& recordingBase, const platform::SettingsStore& store,
                  CommandContext& context, Recording& recording) {
  const std::string report = recordingBase + ".pk";
  std::error_code error;
  if (!std::filesystem::exists(report, error)) {
    context.err << "peloran-cli calculate: the recording's PK report " << report << " is missing\n";
    return kExitFailed;
  }
  CPkModel model;
  ClosedLoopTables tables;
  if (std::filesystem::is_directory(report, error) ||
      model.ReadReport(recordingBase, tables) != CPkModel::kOk) {
    context.err << "peloran-cli calculate: " << report << " is not a PK report\n";
    return kExitFailed;
  }
  settings::ReadSettings(store, system_mode::kCalculation, model, recording.configuration, tables);
  std::vector<std::string> sets;
  model.FillSetList(sets, recording.configuration.drugIndex);
  const auto set = static_cast<std::size_t>(recording.configuration.setIndex);
  recording.setLabel = set < sets.size() ? sets[set] : "";
  return -1;
}

// Without a settings file named, nothing that decides the dose comes from a file the user may
// not remember: the drug, the mode and the targets of the mode are options.
void RequireWhatTheSettingsDoNotGive(OptionReader& reader) {
  const ParsedOptions& options = reader.Options();
  if (!reader.ok() || options.Has("settings")) {
    return;
  }
  std::string list;
  for (const std::string& name : MissingDoseOptions(options)) {
    list += (list.empty() ? "" : ", ") + name;
  }
  if (!list.empty()) {
    reader.Fail(
        "without --settings a session needs --drug, --mode, --target (unless manual) and "
        "--bis-target (closed-loop); missing: " +
        list);
  }
}

// Nothing the session reads, and nothing a replay beside it reads, is written over, whatever
// --overwrite says.
void CheckOutputs(OptionReader& reader, const settings::SessionConfiguration& c,
                  std::span<const std::string> inputs) {
  if (!reader.ok()) {
    return;
  }
  if (const std::string problem = OutputRefusal(c.path + c.fileName, inputs); !problem.empty()) {
    reader.Fail(problem);
  }
}

// Syringe contents other than the drug's default by absence (given, or a recording's) are
// named after the parameter set in the first lines.
void NameTheInfusate(const CPkModel& model, const ParsedOptions& options,
                     const settings::SessionConfiguration& c, std::string& text) {
  if (c.infusateConcentration == 0) {
    return;
  }
  const std::size_t set = text.find("parameter set: ");
  const std::size_t end = set == std::string::npos ? set : text.find('\n', set);
  if (end == std::string::npos) {
    return;
  }
  const std::string source =
      options.Has("infusate") ? "option --infusate" : "the recording's PK report";
  text.insert(end + 1, "infusate: " + Decimal(c.infusateConcentration) + " " +
                           std::string(model.amountUnit) + "/ml (" + source + ")\n");
}

int ReadRequest(std::string_view command, std::span<const std::string> arguments,
                const std::string* recordingPath, CommandContext& context, SessionRequest& request,
                std::vector<std::string>* notes) {
  const bool real = command == "real";
  const std::vector<OptionSpec> specs = OptionsOf(command);
  ParsedOptions options;
  if (const int exit = ParseCommandLine(command, specs, arguments, context, options); exit >= 0) {
    return exit;
  }
  request.command = std::string(command);
  request.runMode = real ? system_mode::kReal : system_mode::kSimulation;
  OptionReader reader(command, options, context.err);
  ReadRunOptions(reader, real, request);
  if (!reader.ok()) {
    return kExitUsage;
  }

  const platform::IniSettingsStore store(request.settingsPath);
  platform::ConsoleUserInterface ui(platform::ConsoleAnswerPolicy::kRefuseAll, context.err,
                                    std::cin);
  platform::UserInterfaceWarnings warnings(&ui);
  CPkModel model(&warnings);
  ClosedLoopTables tables;
  std::optional<Recording> recording;
  std::vector<std::string> inputs;
  if (recordingPath != nullptr) {
    const std::string recordingBase = RecordingBase(*recordingPath);
    inputs = {*recordingPath, recordingBase + ".pk"};
    recording.emplace();
    if (const int exit = ReadRecording(recordingBase, store, context, *recording); exit >= 0) {
      return exit;
    }
  }
  settings::ReadSettings(store, recording ? system_mode::kCalculation : request.runMode, model,
                         request.configuration, tables);
  if (recording) {
    request.configuration = recording->configuration;
  }
  ReadDrugAndSet(reader, model, recording.has_value(), request);
  ReadPatient(reader, recording.has_value(), request);
  if (recording && reader.ok()) {
    CheckRecordedDrug(reader, *recording, request.configuration);
    CheckRecordedPatient(reader, *recording, request.configuration);
    *notes = OverrideNotes(*recording, request.configuration);
  }
  if (!recording) {
    RequireWhatTheSettingsDoNotGive(reader);
  }
  ReadMode(reader, request);
  ReadFiles(reader, request);
  if (!request.kineticFile.empty()) {
    inputs.push_back(request.kineticFile);
  }
  CheckOutputs(reader, request.configuration, inputs);
  if (real) {
    ReadDeviceOptions(reader, request.configuration.devices, &request.eegRecordingFile);
  }
  ReadClosedLoopOptions(reader, request);
  if (!reader.ok()) {
    return kExitUsage;
  }
  ConfigureModel(model, request.configuration);
  if (const std::string problem = settings::ValidateConfiguration(request.configuration, model);
      !problem.empty()) {
    reader.Fail(problem);
    return kExitUsage;
  }
  CheckManualActions(reader, request);
  CheckSchedule(reader, model, request);
  if (!reader.ok()) {
    return kExitUsage;
  }
  if (const std::string instead = PlasmaInsteadOfEffectSite(request.configuration, model);
      !instead.empty()) {
    context.err << "peloran-cli " << command << ": " << instead << "\n";
  }
  request.configurationText = DescribeConfiguration(
      {request.configuration, options, model,
       recording ? ConfigurationBase::kRecording : ConfigurationBase::kSettings,
       request.settingsPath});
  NameTheInfusate(model, options, request.configuration, request.configurationText);
  return -1;
}

}  // namespace

int ReadSessionRequest(std::string_view command, std::span<const std::string> arguments,
                       CommandContext& context, SessionRequest& request) {
  return ReadRequest(command, arguments, nullptr, context, request, nullptr);
}

int ReadCalculationRequest(std::span<const std::string> arguments, const std::string& recordingPath,
                           CommandContext& context, CalculationRequest& request) {
  return ReadRequest("calculate", arguments, &recordingPath, context, request.session,
                     &request.reportNotes);
}

}  // namespace cli
