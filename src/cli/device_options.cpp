#include "cli/device_options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/pumps/serial_pump_driver.h"

namespace cli {

namespace {

constexpr std::array<OptionSpec, 19> kDeviceOptions = {{
    {"pump-type", "TYPE", "simulation, graseby, fresenius, harvard or alaris (0-4)"},
    {"pump-port", "PORT", "pump line: off or com1-com8 (0-8)"},
    {"pump-parity", "PARITY", "pump line parity: none, odd or even (0-2)"},
    {"pump-rtscts", "on|off", "RTS/CTS handshake on the pump line"},
    {"pump-id", "N", "pump address: Fresenius 1-6, Alaris 1-250"},
    {"syringe", "TYPE", "Harvard syringe: pump, bd10, bd20 or bd60 (0-3)"},
    {"alaris-ascii", "on|off", "text protocol of the Alaris pump"},
    {"purge", "yes|no", "answer to the pump's purge question (default no; yes purges for 10 s)"},
    {"syringe-volume", "ML", "volume in the syringe, 0.1-95 ml (default: the full syringe)"},
    {"eeg-port", "PORT", "EEG monitor line: off or com1-com8"},
    {"eeg-type", "TYPE",
     "EEG monitor: a1000 or a2000 (0-1), or a2000-file (the replay of a recorded A-2000 "
     "data file)"},
    {"eeg-file", "FILE", "the recorded A-2000 data file (.asp) of --eeg-type a2000-file"},
    {"eeg-rtscts", "on|off", "RTS/CTS handshake on the EEG monitor line"},
    {"monitor-port", "PORT", "anaesthesia monitor (AS/3) line: off or com1-com8"},
    {"monitor-rtscts", "on|off", "RTS/CTS handshake on the anaesthesia monitor line"},
    {"anemon-port", "PORT", "analgesia-index monitor line: off or com1-com8"},
    {"anemon-parity", "PARITY", "analgesia-index monitor parity: none, odd or even"},
    {"anemon-rtscts", "on|off", "RTS/CTS handshake on the analgesia-index monitor line"},
    {"anemon-speed", "BAUD", "analgesia-index monitor speed: 9600, 19200, 38400, 57600, 115200"},
}};

struct NamedCode {
  std::string_view name;
  std::int32_t code;
};

constexpr std::array<NamedCode, 9> kPorts = {{{"off", 0},
                                              {"com1", 1},
                                              {"com2", 2},
                                              {"com3", 3},
                                              {"com4", 4},
                                              {"com5", 5},
                                              {"com6", 6},
                                              {"com7", 7},
                                              {"com8", 8}}};
constexpr std::array<NamedCode, 3> kParities = {{{"none", 0}, {"odd", 1}, {"even", 2}}};
constexpr std::array<NamedCode, 5> kPumpTypes = {
    {{"simulation", 0}, {"graseby", 1}, {"fresenius", 2}, {"harvard", 3}, {"alaris", 4}}};
constexpr std::array<NamedCode, 4> kSyringes = {
    {{"pump", 0}, {"bd10", 1}, {"bd20", 2}, {"bd60", 3}}};
constexpr std::array<NamedCode, 2> kEegTypes = {{{"a1000", 0}, {"a2000", 1}}};
// The replay of a recorded A-2000 data file: the A-2000 type with the EEG device switch off.
constexpr std::string_view kEegRecordedFile = "a2000-file";
constexpr std::array<NamedCode, 5> kSpeeds = {
    {{"9600", 0}, {"19200", 1}, {"38400", 2}, {"57600", 3}, {"115200", 4}}};
constexpr std::array<NamedCode, 6> kSwitches = {
    {{"off", 0}, {"on", 1}, {"no", 0}, {"yes", 1}, {"0", 0}, {"1", 1}}};
constexpr std::array<NamedCode, 2> kYesNo = {{{"no", 0}, {"yes", 1}}};

constexpr std::array<std::string_view, 2> kPumpDialogOptions = {"purge", "syringe-volume"};
// A full syringe: the 50 ml syringe the drugs' default concentrations are drawn up in, or the
// Harvard pump's configured B-D syringe.
constexpr double kFullSyringeMl = 50;
constexpr std::array<double, 4> kHarvardSyringeMl = {0, 10, 20, 60};

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return lowered;
}

std::optional<std::int32_t> FindName(std::span<const NamedCode> names, std::string_view text) {
  const std::string lowered = Lowered(text);
  for (const NamedCode& named : names) {
    if (named.name == lowered) {
      return named.code;
    }
  }
  return std::nullopt;
}

// A name of `names`, or (when `codesAllowed`) any whole number, which the dialog's checks judge.
void ReadCode(OptionReader& reader, std::string_view option, std::span<const NamedCode> names,
              bool codesAllowed, std::int32_t& value) {
  const std::optional<std::string> text = reader.Options().Value(option);
  if (!text) {
    return;
  }
  if (const std::optional<std::int32_t> code = FindName(names, *text)) {
    value = *code;
    return;
  }
  long number = 0;
  if (codesAllowed && ParseInteger(*text, number) && number >= INT32_MIN && number <= INT32_MAX) {
    value = static_cast<std::int32_t>(number);
    return;
  }
  std::string known;
  for (const NamedCode& named : names) {
    known += (known.empty() ? "" : ", ") + std::string(named.name);
  }
  reader.Fail("--" + std::string(option) + " '" + *text + "' is not one of " + known +
              (codesAllowed ? " or a code" : ""));
}

void ReadSwitch(OptionReader& reader, std::string_view option, bool& value) {
  std::int32_t code = value ? 1 : 0;
  ReadCode(reader, option, kSwitches, false, code);
  value = code != 0;
}

void CheckPumpLine(OptionReader& reader, const settings::DeviceConfiguration& devices) {
  if (devices.pumpType == settings::device_codes::kPumpSimulated ||
      devices.pumpPort != settings::device_codes::kPortOff) {
    return;
  }
  const NamedCode* type =
      std::find_if(kPumpTypes.begin(), kPumpTypes.end(),
                   [&](const NamedCode& n) { return n.code == devices.pumpType; });
  const std::string name =
      type != kPumpTypes.end() ? std::string(type->name) : std::to_string(devices.pumpType);
  reader.Fail("the pump type " + name + " needs its line: give --pump-port com1-com8");
}

// The name of a pump-dialog option that `argument` is, with its value inline or not.
std::optional<std::string_view> PumpDialogOption(std::string_view argument, bool& inlineValue) {
  for (const std::string_view name : kPumpDialogOptions) {
    if (argument.size() < 2 + name.size() || argument.substr(0, 2) != "--" ||
        argument.substr(2, name.size()) != name) {
      continue;
    }
    const std::string_view rest = argument.substr(2 + name.size());
    if (rest.empty() || rest.front() == '=') {
      inlineValue = !rest.empty();
      return name;
    }
  }
  return std::nullopt;
}

double FullSyringeMl(const settings::DeviceConfiguration& devices) {
  if (devices.pumpType == settings::device_codes::kPumpHarvard && devices.syringeType > 0 &&
      devices.syringeType < static_cast<std::int32_t>(kHarvardSyringeMl.size())) {
    return kHarvardSyringeMl[static_cast<std::size_t>(devices.syringeType)];
  }
  return kFullSyringeMl;
}

// A device type switches the EEG device on; the recorded file switches it off.
void ReadEegType(OptionReader& reader, settings::DeviceConfiguration& devices) {
  const std::optional<std::string> text = reader.Options().Value("eeg-type");
  if (!text) {
    return;
  }
  if (Lowered(*text) == kEegRecordedFile) {
    devices.eegType = settings::device_codes::kEegAspectA2000;
    devices.eegDeviceSwitch = false;
    return;
  }
  ReadCode(reader, "eeg-type", kEegTypes, true, devices.eegType);
  devices.eegDeviceSwitch = true;
}

bool IsRecordedFileReplay(const settings::DeviceConfiguration& devices) {
  return !devices.eegDeviceSwitch && devices.eegType == settings::device_codes::kEegAspectA2000;
}

// The recording is data, never a pattern: the path is passed on as it stands.
void ReadEegFile(OptionReader& reader, const settings::DeviceConfiguration& devices,
                 std::string* recordingFile) {
  const std::optional<std::string> path = reader.Options().Value("eeg-file");
  if (!path) {
    return;
  }
  if (!IsRecordedFileReplay(devices)) {
    reader.Fail("--eeg-file is read with --eeg-type a2000-file only");
  } else if (path->empty()) {
    reader.Fail("--eeg-file needs the path of a recorded A-2000 data file");
  } else if (recordingFile == nullptr) {
    reader.Fail("--eeg-file is not taken by this command");
  } else {
    *recordingFile = *path;
  }
}

}  // namespace

std::span<const OptionSpec> DeviceOptionSpecs() {
  return kDeviceOptions;
}

void ReadDeviceOptions(OptionReader& reader, settings::DeviceConfiguration& devices,
                       std::string* eegRecordingFile) {
  ReadCode(reader, "pump-type", kPumpTypes, true, devices.pumpType);
  ReadCode(reader, "pump-port", kPorts, true, devices.pumpPort);
  ReadCode(reader, "pump-parity", kParities, true, devices.pumpParity);
  ReadSwitch(reader, "pump-rtscts", devices.pumpRtsCts);
  if (const std::optional<long> id = reader.OptionalWhole("pump-id")) {
    devices.pumpId = static_cast<std::int32_t>(std::clamp<long>(*id, INT32_MIN, INT32_MAX));
  }
  ReadCode(reader, "syringe", kSyringes, true, devices.syringeType);
  ReadSwitch(reader, "alaris-ascii", devices.alarisAsciiComms);
  ReadCode(reader, "eeg-port", kPorts, true, devices.eegPort);
  ReadEegType(reader, devices);
  ReadSwitch(reader, "eeg-rtscts", devices.eegRtsCts);
  ReadCode(reader, "monitor-port", kPorts, true, devices.anaesthesiaMonitorPort);
  ReadSwitch(reader, "monitor-rtscts", devices.anaesthesiaMonitorRtsCts);
  ReadCode(reader, "anemon-port", kPorts, true, devices.analgesiaMonitorPort);
  ReadCode(reader, "anemon-parity", kParities, true, devices.analgesiaMonitorParity);
  ReadSwitch(reader, "anemon-rtscts", devices.analgesiaMonitorRtsCts);
  ReadCode(reader, "anemon-speed", kSpeeds, false, devices.analgesiaMonitorSpeedIndex);
  ReadEegFile(reader, devices, eegRecordingFile);
  if (IsRecordedFileReplay(devices) && devices.eegPort != settings::device_codes::kPortOff &&
      reader.Options().Value("eeg-port")) {
    reader.Fail("--eeg-port is not read with --eeg-type a2000-file: the replay uses no line");
  }
  CheckPumpLine(reader, devices);
}

void SeparatePumpDialogOptions(std::span<const std::string> arguments,
                               std::vector<std::string>& sessionArguments,
                               std::vector<std::string>& dialogArguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    bool inlineValue = false;
    if (!PumpDialogOption(arguments[i], inlineValue)) {
      sessionArguments.push_back(arguments[i]);
      continue;
    }
    dialogArguments.push_back(arguments[i]);
    if (!inlineValue && i + 1 < arguments.size()) {
      dialogArguments.push_back(arguments[++i]);
    }
  }
}

int ReadPumpDialogOptions(std::span<const std::string> dialogArguments, CommandContext& context,
                          SessionRequest& request) {
  ParsedOptions options;
  if (options.Parse(kDeviceOptions, dialogArguments) != ParsedOptions::Outcome::kParsed) {
    context.err << "peloran-cli " << request.command << ": " << options.Error() << "\n";
    return kExitUsage;
  }
  OptionReader reader(request.command, options, context.err);
  std::int32_t purge = 0;
  ReadCode(reader, "purge", kYesNo, false, purge);
  request.pumpDialogs.purge = purge != 0;
  request.pumpDialogs.syringeVolumeMl = FullSyringeMl(request.configuration.devices);
  if (options.Has("syringe-volume")) {
    reader.Number("syringe-volume", CSerialPumpDriver::kLowestSyringeVolume_ml,
                  CSerialPumpDriver::kHighestSyringeVolume_ml, "ml",
                  request.pumpDialogs.syringeVolumeMl);
  }
  return reader.ok() ? -1 : kExitUsage;
}

}  // namespace cli
