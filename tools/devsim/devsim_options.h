// The command line of peloran-devsim.
//
//   peloran-devsim [--print-env] DEVICE [DEVICE OPTIONS] [DEVICE [DEVICE OPTIONS]] ...
//
// A device is "--pump NAME" or "--monitor NAME"; the options after it until the next device
// are its own: --com N, --set NAME=VALUE, --script FILE, --fault KIND@SECONDS[+DURATION].
// "--fault DEVICE:KIND@..." anywhere names its device by type or as comN. "--patient FILE|NAME"
// puts one virtual patient between the pumps and the monitors; "--scenario FILE" adds its
// events: the patient's to the patient, the device faults to the devices they name.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devsim/device_emulator.h"
#include "devsim/devsim_patient.h"

namespace devsim {

struct DeviceRequest {
  std::string type;
  int com = 0;  // Com1..Com8; 0 until numbered
  std::unique_ptr<CDeviceEmulator> emulator;
};

struct DevsimOptions {
  std::vector<DeviceRequest> devices;
  bool printEnv = false;
  // Seconds; negative: never. The defaults depend on whether the program serves in the
  // background (--print-env).
  double linger_s = -1.0;
  double waitOpen_s = -1.0;
  // Where the devices' summaries go when the program ends; empty: nowhere.
  std::string summaryPath;
  // The virtual patient the monitors show and the pumps feed; null: none (constant values).
  std::unique_ptr<CDevsimPatient> patient;
  // Where the patient's second-by-second trace goes; empty: nowhere.
  std::string tracePath;
};

enum class ParseOutcome { kRun, kHelp, kVersion, kError };

// Reads the arguments (without the program name), builds each device's emulator and numbers
// the ports. kError with the reason in `error`.
ParseOutcome ParseDevsimOptions(std::span<const std::string> arguments, DevsimOptions& options,
                                std::string& error);

// The --help text.
std::string DevsimHelp();

// The line that names where Com<com> lives: "PELORAN_COM<com>=<path>".
std::string EnvironmentLine(int com, const std::string& path);

}  // namespace devsim
