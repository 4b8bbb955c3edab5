#include "cli/closed_loop_options.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/monitors/virtual_patient_library.h"
#include "platform/system_mode.h"

namespace cli {

namespace {

constexpr std::array<OptionSpec, 11> kClosedLoopOptions = {{
    {"bayes", "", "closed loop: Bayes method (default: the default method's induction)"},
    {"bis-target", "X", "closed loop: BIS target, 30-100"},
    {"virtual-patient", "FILE|NAME",
     "closed loop: a virtual patient file, default (the default) or typical, sensitive, "
     "resistant, steep, elderly, obese"},
    {"scenario", "FILE",
     "closed loop: stimulations, EEG artefacts and signal losses for the virtual patient, and "
     "BIS-target changes, at given seconds (its device faults are for peloran-devsim)"},
    {"measured-mean", "S",
     "closed loop: the controller sees the mean of the measurements of the last S seconds, "
     "1-300 (default: as measured)"},
    {"induction-step", "T[,T...]", "closed loop: press the set-up button at session seconds T"},
    {"closed-loop-on", "T", "closed loop: switch closed loop on at session second T"},
    {"weights", "N,B,S,M,E", "closed loop: NIBP,BIS,SEF,MEF,EMG weights, 0-100 (0,1,0,0,0)"},
    {"differential-factor", "X", "closed loop: differential factor, 0-100 (default: kept)"},
    {"controller", "fast|slow", "closed loop: fast or slow acting controller (default slow)"},
    {"cl-target", "plasma|effect", "closed loop: steer the plasma or the effect site (effect)"},
}};

// A Real session's patient and devices are at the other end of its lines: only the BIS-target
// changes of a scenario are the anaesthetist's.
constexpr OptionSpec kRealScenario = {
    "scenario", "FILE",
    "closed loop: the BIS-target changes of a scenario file, at their session seconds (its "
    "patient events and device faults are for peloran-devsim)"};

constexpr double kHighestEntry = 100.0;
constexpr double kLongestMeasuredMean_s = 300.0;

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == ',') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}

// A session second of the run: a whole number from 0 to the duration.
bool ReadSecond(OptionReader& reader, std::string_view name, const std::string& text,
                std::int32_t duration, std::int32_t& second) {
  double value = 0;
  if (!ParseNumber(text, value) || value != std::floor(value)) {
    reader.Fail("--" + std::string(name) + " '" + text + "' is not a whole second");
    return false;
  }
  if (value < 0 || value > duration) {
    reader.Fail("--" + std::string(name) + " " + text + " lies outside the run (0 to --duration)");
    return false;
  }
  second = static_cast<std::int32_t>(value);
  return true;
}

void ReadActionSeconds(OptionReader& reader, std::int32_t duration, ClosedLoopRequest& cl) {
  if (const std::optional<std::string> steps = reader.Options().Value("induction-step")) {
    for (const std::string& part : SplitAtCommas(*steps)) {
      std::int32_t second = 0;
      if (!ReadSecond(reader, "induction-step", part, duration, second)) {
        return;
      }
      cl.inductionSteps.push_back(second);
    }
  }
  if (const std::optional<std::string> on = reader.Options().Value("closed-loop-on")) {
    std::int32_t second = 0;
    if (ReadSecond(reader, "closed-loop-on", *on, duration, second)) {
      cl.switchOnSecond = second;
    }
  }
}

void ReadWeights(OptionReader& reader, ClosedLoopRequest& cl) {
  const std::optional<std::string> text = reader.Options().Value("weights");
  if (!text) {
    return;
  }
  const std::vector<std::string> parts = SplitAtCommas(*text);
  if (parts.size() != cl.weights.size()) {
    reader.Fail("--weights '" + *text + "' needs five numbers: NIBP,BIS,SEF,MEF,EMG");
    return;
  }
  double total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    reader.NumberText("weights", parts[i], 0, kHighestEntry, "", cl.weights[i]);
    total += cl.weights[i];
  }
  if (reader.ok() && total == 0) {
    reader.Fail("--weights: at least one weight has to differ from 0");
  }
}

void ReadChoices(OptionReader& reader, ClosedLoopRequest& cl) {
  const ParsedOptions& options = reader.Options();
  if (const std::optional<double> factor = reader.OptionalNumber("differential-factor")) {
    if (!(*factor >= 0 && *factor <= kHighestEntry)) {
      reader.Fail("--differential-factor is outside 0 to 100");
    }
    cl.differentialFactor = factor;
  }
  if (const std::optional<std::string> controller = options.Value("controller")) {
    if (*controller != "fast" && *controller != "slow") {
      reader.Fail("--controller '" + *controller + "' is not fast or slow");
    }
    cl.fastController = *controller == "fast";
  }
  if (const std::optional<std::string> target = options.Value("cl-target")) {
    if (*target != "plasma" && *target != "effect") {
      reader.Fail("--cl-target '" + *target + "' is not plasma or effect");
    }
    cl.plasmaTarget = *target == "plasma";
  }
}

void ReadVirtualPatient(OptionReader& reader, ClosedLoopRequest& cl) {
  const std::optional<std::string> patient = reader.Options().Value("virtual-patient");
  if (!patient || *patient == "default") {
    return;
  }
  if (virtual_patient_library::Named(*patient)) {
    cl.virtualPatient = *patient;
    return;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(*patient, error)) {
    reader.Fail("--virtual-patient '" + *patient + "' is not default, a named patient or a file");
    return;
  }
  cl.virtualPatient = *patient;
}

void ReadMeasuredMean(OptionReader& reader, ClosedLoopRequest& cl) {
  const std::optional<std::string> text = reader.Options().Value("measured-mean");
  if (!text) {
    return;
  }
  double seconds = 0;
  if (!ParseNumber(*text, seconds) || seconds != std::floor(seconds) || seconds < 1 ||
      seconds > kLongestMeasuredMean_s) {
    reader.Fail("--measured-mean '" + *text + "' is not a whole number of seconds 1-300");
    return;
  }
  cl.measuredMean_s = static_cast<std::int32_t>(seconds);
}

// The scenario's events; its BIS-target changes must lie within the run.
void ReadScenario(OptionReader& reader, std::int32_t duration, ClosedLoopRequest& cl) {
  const std::optional<std::string> path = reader.Options().Value("scenario");
  if (!path) {
    return;
  }
  std::string error;
  if (scenario_file::Read(*path, cl.scenario, error) != scenario_file::kRead) {
    reader.Fail("--scenario " + error);
    return;
  }
  for (const ScenarioEvent& event : cl.scenario) {
    if (event.kind == ScenarioEventKind::kBisTarget && event.second > duration) {
      reader.Fail("--scenario " + *path + ": the BIS target change at second " +
                  std::to_string(event.second) + " lies outside the run");
      return;
    }
  }
}

// Without an EEG monitor the induction would wait for ever for its first BIS values.
void RequireEegMonitor(OptionReader& reader, const settings::DeviceConfiguration& devices) {
  const bool device =
      devices.eegDeviceSwitch && devices.eegPort != settings::device_codes::kPortOff;
  const bool replay =
      !devices.eegDeviceSwitch && devices.eegType == settings::device_codes::kEegAspectA2000;
  if (!device && !replay) {
    reader.Fail(
        "--mode closed-loop steers on the EEG monitor's BIS: give its line (--eeg-port, "
        "--eeg-type)");
  }
}

}  // namespace

std::vector<OptionSpec> ClosedLoopOptionSpecs(std::string_view command) {
  if (command != "real") {
    return {kClosedLoopOptions.begin(), kClosedLoopOptions.end()};
  }
  std::vector<OptionSpec> specs;
  for (const OptionSpec& spec : kClosedLoopOptions) {
    if (spec.name == std::string_view("scenario")) {
      specs.push_back(kRealScenario);
    } else if (spec.name != std::string_view("virtual-patient")) {
      specs.push_back(spec);
    }
  }
  return specs;
}

void ReadClosedLoopOptions(OptionReader& reader, SessionRequest& request) {
  settings::SessionConfiguration& c = request.configuration;
  if (c.mode != settings::configured_mode::kClosedLoop) {
    for (const OptionSpec& spec : ClosedLoopOptionSpecs(request.command)) {
      if (reader.Options().Has(spec.name)) {
        reader.Fail("--" + std::string(spec.name) + " needs --mode closed-loop");
        return;
      }
    }
    return;
  }
  c.bayes = reader.Options().Has("bayes");
  c.bisTargetPercent = reader.OptionalNumber("bis-target").value_or(c.bisTargetPercent);
  ClosedLoopRequest cl;
  if (request.runMode == system_mode::kReal) {
    RequireEegMonitor(reader, c.devices);
  } else {
    ReadVirtualPatient(reader, cl);
  }
  ReadScenario(reader, request.durationSeconds, cl);
  ReadMeasuredMean(reader, cl);
  ReadActionSeconds(reader, request.durationSeconds, cl);
  ReadWeights(reader, cl);
  ReadChoices(reader, cl);
  request.closedLoop = cl;
}

}  // namespace cli
