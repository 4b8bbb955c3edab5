#include "devsim/devsim_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "devices/monitors/scenario_file.h"
#include "devices/monitors/virtual_patient_file.h"
#include "devices/monitors/virtual_patient_library.h"
#include "devsim/emulator_factory.h"
#include "devsim/value_script.h"

namespace devsim {
namespace {

constexpr int kHighestCom = 8;
constexpr double kDefaultLinger_s = 5.0;
constexpr double kDefaultWaitOpen_s = 600.0;

// What the command line says about one device before its emulator is built.
struct DeviceWords {
  std::string type;
  int com = 0;
  std::vector<std::string> constants;
  std::string script;
  std::vector<Fault> faults;
};

class COptionReader {
 public:
  explicit COptionReader(std::span<const std::string> arguments) : arguments_(arguments) {}

  bool Done() const { return next_ >= arguments_.size(); }
  const std::string& Take() { return arguments_[next_++]; }
  bool TakeValue(const std::string& option, std::string& value, std::string& error) {
    if (Done()) {
      error = option + " needs a value";
      return false;
    }
    value = Take();
    return true;
  }

 private:
  std::span<const std::string> arguments_;
  std::size_t next_ = 0;
};

bool ParseWhole(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, result] = std::from_chars(text.data(), end, value);
  return !text.empty() && result == std::errc() && stop == end;
}

bool ParseSeconds(const std::string& text, double& value) {
  const std::optional<double> number = ParseNumber(text);
  if (!number || *number < 0.0) {
    return false;
  }
  value = *number;
  return true;
}

// The device a prefixed fault names: by type (the first of it) or as comN.
DeviceWords* FindDevice(std::vector<DeviceWords>& devices, const std::string& name) {
  for (DeviceWords& device : devices) {
    if (device.type == name || (device.com > 0 && name == "com" + std::to_string(device.com))) {
      return &device;
    }
  }
  return nullptr;
}

struct PendingFault {
  std::string device;
  Fault fault;
};

// The options that concern the patient and its scenario, read before the devices are built.
struct PatientWords {
  std::string patient;
  std::string scenario;
  std::string concentration;
};

bool ReadFault(const std::string& text, std::vector<DeviceWords>& devices,
               std::vector<PendingFault>& pending, std::string& error) {
  const std::size_t colon = text.find(':');
  Fault fault;
  if (!ParseFault(colon == std::string::npos ? text : text.substr(colon + 1), fault, error)) {
    error = "--fault " + error;
    return false;
  }
  if (colon != std::string::npos) {
    pending.push_back({text.substr(0, colon), fault});
  } else if (devices.empty()) {
    error = "--fault " + text + " comes before any device";
    return false;
  } else {
    devices.back().faults.push_back(fault);
  }
  return true;
}

bool ReadDeviceOption(const std::string& option, COptionReader& reader,
                      std::vector<DeviceWords>& devices, std::string& error) {
  std::string value;
  if (!reader.TakeValue(option, value, error)) {
    return false;
  }
  if (devices.empty()) {
    error = option + " comes before any device";
    return false;
  }
  DeviceWords& device = devices.back();
  if (option == "--com") {
    if (!ParseWhole(value, device.com) || device.com < 1 || device.com > kHighestCom) {
      error = "--com '" + value + "' is not a port number 1-8";
      return false;
    }
  } else if (option == "--set") {
    device.constants.push_back(value);
  } else {
    device.script = value;
  }
  return true;
}

bool ReadDevice(const std::string& option, const std::string& name,
                std::vector<DeviceWords>& devices, std::string& error) {
  const DeviceKind* kind = FindDeviceKind(name);
  if (kind == nullptr || kind->pump != (option == "--pump")) {
    error = option + " '" + name + "' is not a device this program emulates";
    return false;
  }
  devices.push_back({name, 0, {}, {}, {}});
  return true;
}

bool NumberPorts(std::vector<DeviceWords>& devices, std::string& error) {
  std::array<bool, kHighestCom + 1> taken{};
  for (const DeviceWords& device : devices) {
    if (device.com > 0) {
      if (taken[static_cast<std::size_t>(device.com)]) {
        error = "com" + std::to_string(device.com) + " is given to two devices";
        return false;
      }
      taken[static_cast<std::size_t>(device.com)] = true;
    }
  }
  int next = 1;
  for (DeviceWords& device : devices) {
    if (device.com > 0) {
      continue;
    }
    while (next <= kHighestCom && taken[static_cast<std::size_t>(next)]) {
      ++next;
    }
    if (next > kHighestCom) {
      error = "more devices than the eight ports";
      return false;
    }
    device.com = next;
    taken[static_cast<std::size_t>(next)] = true;
  }
  return true;
}

bool BuildEmulator(const DeviceWords& words, std::uint32_t seed, DeviceRequest& request,
                   std::string& error) {
  EmulatorSetup setup;
  setup.seed = seed;
  for (const std::string& constant : words.constants) {
    if (!setup.values.SetConstant(constant, error)) {
      error = "--set " + error;
      return false;
    }
  }
  if (!words.script.empty()) {
    CValueScript script;
    if (!script.Load(words.script, error)) {
      return false;
    }
    setup.values.SetScript(std::move(script));
  }
  for (const Fault& fault : words.faults) {
    setup.faults.Add(fault);
  }
  request.type = words.type;
  request.com = words.com;
  request.emulator = CreateEmulator(words.type, std::move(setup));
  return request.emulator->CheckSetup(error);
}

bool ReadArguments(COptionReader& reader, std::vector<DeviceWords>& devices,
                   std::vector<PendingFault>& pending, PatientWords& patient,
                   DevsimOptions& options, ParseOutcome& outcome, std::string& error) {
  while (!reader.Done()) {
    const std::string option = reader.Take();
    std::string value;
    if (option == "--help" || option == "-h") {
      outcome = ParseOutcome::kHelp;
      return true;
    }
    if (option == "--version") {
      outcome = ParseOutcome::kVersion;
      return true;
    }
    if (option == "--print-env") {
      options.printEnv = true;
    } else if (option == "--pump" || option == "--monitor") {
      if (!reader.TakeValue(option, value, error) || !ReadDevice(option, value, devices, error)) {
        return false;
      }
    } else if (option == "--com" || option == "--set" || option == "--script") {
      if (!ReadDeviceOption(option, reader, devices, error)) {
        return false;
      }
    } else if (option == "--fault") {
      if (!reader.TakeValue(option, value, error) || !ReadFault(value, devices, pending, error)) {
        return false;
      }
    } else if (option == "--patient" || option == "--scenario" || option == "--concentration") {
      std::string& word = option == "--patient"    ? patient.patient
                          : option == "--scenario" ? patient.scenario
                                                   : patient.concentration;
      if (!reader.TakeValue(option, word, error)) {
        return false;
      }
    } else if (option == "--patient-trace") {
      if (!reader.TakeValue(option, options.tracePath, error)) {
        return false;
      }
    } else if (option == "--summary") {
      if (!reader.TakeValue(option, options.summaryPath, error)) {
        return false;
      }
    } else if (option == "--linger" || option == "--wait-open") {
      double& seconds = option == "--linger" ? options.linger_s : options.waitOpen_s;
      if (!reader.TakeValue(option, value, error) || !ParseSeconds(value, seconds)) {
        error = error.empty() ? option + " '" + value + "' is not a number of seconds" : error;
        return false;
      }
    } else {
      error = "unknown option '" + option + "'";
      return false;
    }
  }
  return true;
}

// The fault of the devices a scenario event means, and whether `device` is one it hits.
std::optional<FaultKind> FaultOf(ScenarioEventKind kind) {
  switch (kind) {
    case ScenarioEventKind::kPumpSilent:
    case ScenarioEventKind::kMonitorCableOut:
      return FaultKind::kSilence;
    case ScenarioEventKind::kGarbage:
      return FaultKind::kGarbage;
    case ScenarioEventKind::kPumpReboot:
      return FaultKind::kReboot;
    case ScenarioEventKind::kOcclusion:
      return FaultKind::kOcclusion;
    case ScenarioEventKind::kSyringeEmpty:
      return FaultKind::kAlarm;
    default:
      return std::nullopt;
  }
}

double FaultKindDefaultDuration(FaultKind kind) {
  for (const FaultKindName& entry : FaultKindNames()) {
    if (entry.kind == kind) {
      return entry.defaultDuration_s;
    }
  }
  return 0.0;
}

bool Hits(const ScenarioEvent& event, const DeviceWords& device) {
  const DeviceKind* kind = FindDeviceKind(device.type);
  const bool pump = kind != nullptr && kind->pump;
  const std::string& named = event.device;
  switch (event.kind) {
    case ScenarioEventKind::kMonitorCableOut:
      return !pump &&
             (named.empty() || named == device.type || named == "com" + std::to_string(device.com));
    case ScenarioEventKind::kGarbage:
      return named.empty() || (named == "pump" && pump) || (named == "monitor" && !pump) ||
             named == device.type || named == "com" + std::to_string(device.com);
    default:
      return pump;
  }
}

// The device faults of the scenario go to the devices they hit, where the device can inject
// them; a device named that is not given is refused.
bool ReadScenario(const PatientWords& words, std::vector<DeviceWords>& devices,
                  std::vector<ScenarioEvent>& events, std::string& error) {
  if (words.scenario.empty()) {
    return true;
  }
  if (scenario_file::Read(words.scenario, events, error) != scenario_file::kRead) {
    error = "--scenario " + error;
    return false;
  }
  for (const ScenarioEvent& event : events) {
    const std::optional<FaultKind> fault = FaultOf(event.kind);
    if (!fault) {
      continue;
    }
    bool hit = false;
    for (DeviceWords& device : devices) {
      if (!Hits(event, device)) {
        continue;
      }
      hit = true;
      const std::unique_ptr<CDeviceEmulator> probe = CreateEmulator(device.type, EmulatorSetup{});
      const std::span<const FaultKind> can = probe->Faults();
      if (std::find(can.begin(), can.end(), *fault) == can.end()) {
        continue;
      }
      const std::int64_t start_ms = static_cast<std::int64_t>(event.second) * 1000;
      const double lasting_s = event.value > 0.0 ? event.value : FaultKindDefaultDuration(*fault);
      device.faults.push_back(
          {*fault, start_ms, start_ms + static_cast<std::int64_t>(lasting_s * 1000.0), false});
    }
    if (!hit && !event.device.empty()) {
      error = "--scenario " + words.scenario + ": second " + std::to_string(event.second) +
              " names '" + event.device + "', which is not a device given";
      return false;
    }
  }
  return true;
}

// The patient of --patient: "default" (the typical adult of VirtualPatient), a named patient,
// or a patient file on the default; the scenario's patient events need one.
bool MakePatient(const PatientWords& words, const std::vector<ScenarioEvent>& events,
                 DevsimOptions& options, std::string& error) {
  if (words.patient.empty()) {
    for (const ScenarioEvent& event : events) {
      if (scenario_file::IsPatientEvent(event.kind)) {
        error = "--scenario has events for the patient (" +
                std::string(scenario_file::EventName(event.kind)) + "): give --patient";
        return false;
      }
    }
    return true;
  }
  VirtualPatient patient;
  if (const std::optional<VirtualPatient> named = virtual_patient_library::Named(words.patient)) {
    patient = *named;
  } else if (words.patient != virtual_patient_file::kDefaultOption &&
             virtual_patient_file::Read(words.patient, patient, error) !=
                 virtual_patient_file::kRead) {
    error = "--patient " + error;
    return false;
  }
  double concentration = 0.0;
  if (!words.concentration.empty() && !ParseSeconds(words.concentration, concentration)) {
    error = "--concentration '" + words.concentration + "' is not a number of drug per ml";
    return false;
  }
  options.patient = std::make_unique<CDevsimPatient>(patient, events, concentration);
  return options.patient->SetUp(error);
}

}  // namespace

ParseOutcome ParseDevsimOptions(std::span<const std::string> arguments, DevsimOptions& options,
                                std::string& error) {
  COptionReader reader(arguments);
  std::vector<DeviceWords> devices;
  std::vector<PendingFault> pending;
  PatientWords patientWords;
  ParseOutcome outcome = ParseOutcome::kRun;
  if (!ReadArguments(reader, devices, pending, patientWords, options, outcome, error)) {
    return ParseOutcome::kError;
  }
  if (outcome != ParseOutcome::kRun) {
    return outcome;
  }
  if (devices.empty()) {
    error = "no device: give --pump NAME or --monitor NAME";
    return ParseOutcome::kError;
  }
  if (!NumberPorts(devices, error)) {
    return ParseOutcome::kError;
  }
  for (const PendingFault& fault : pending) {
    DeviceWords* device = FindDevice(devices, fault.device);
    if (device == nullptr) {
      error = "--fault names '" + fault.device + "', which is not a device given";
      return ParseOutcome::kError;
    }
    device->faults.push_back(fault.fault);
  }
  std::vector<ScenarioEvent> events;
  if (!ReadScenario(patientWords, devices, events, error) ||
      !MakePatient(patientWords, events, options, error)) {
    return ParseOutcome::kError;
  }
  std::uint32_t seed = 1;
  for (const DeviceWords& words : devices) {
    DeviceRequest request;
    if (!BuildEmulator(words, seed++, request, error)) {
      return ParseOutcome::kError;
    }
    options.devices.push_back(std::move(request));
  }
  if (options.linger_s < 0.0 && options.printEnv) {
    options.linger_s = kDefaultLinger_s;
  }
  if (options.waitOpen_s < 0.0 && options.printEnv) {
    options.waitOpen_s = kDefaultWaitOpen_s;
  }
  return ParseOutcome::kRun;
}

std::string EnvironmentLine(int com, const std::string& path) {
  return "PELORAN_COM" + std::to_string(com) + "=" + path;
}

}  // namespace devsim
