// The devices peloran-devsim can emulate, by the names its command line gives them.
//
// Threads: any thread.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "devsim/device_emulator.h"

namespace devsim {

struct DeviceKind {
  std::string_view name;
  bool pump;  // given with --pump, else with --monitor
  std::string_view description;
  std::string_view peloranOptions;  // what peloran-cli real is given for it, "%d" the port
};

std::span<const DeviceKind> DeviceKinds();
const DeviceKind* FindDeviceKind(std::string_view name);

// The emulator of device `name` (a name of DeviceKinds); null for another name.
std::unique_ptr<CDeviceEmulator> CreateEmulator(std::string_view name, EmulatorSetup setup);

}  // namespace devsim
