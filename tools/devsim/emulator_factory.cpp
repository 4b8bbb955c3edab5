#include "devsim/emulator_factory.h"

#include <array>

#include "devsim/alaris_emulator.h"
#include "devsim/anemon_emulator.h"
#include "devsim/aspect_a1000_emulator.h"
#include "devsim/aspect_a2000_emulator.h"
#include "devsim/datex_as3_emulator.h"
#include "devsim/fresenius_emulator.h"
#include "devsim/graseby_emulator.h"
#include "devsim/harvard_emulator.h"

namespace devsim {
namespace {

constexpr std::array<DeviceKind, 8> kKinds = {{
    {"graseby", true, "Graseby 3400 syringe pump, 9600 baud",
     "--pump-type graseby --pump-port com%d"},
    {"fresenius", true, "Fresenius base station with pumps at addresses 1-6, 19200 baud",
     "--pump-type fresenius --pump-port com%d --pump-id 1"},
    {"harvard", true, "Harvard 22 syringe pump, 9600 baud two stop bits",
     "--pump-type harvard --pump-port com%d --syringe bd20"},
    {"alaris", true, "Alaris TIVA syringe pump, 9600 baud, binary or hexadecimal text",
     "--pump-type alaris --pump-port com%d --pump-id 1"},
    {"a1000", false, "Aspect A-1000 EEG monitor, 19200 baud", "--eeg-type a1000 --eeg-port com%d"},
    {"a2000", false, "Aspect A-2000 BIS monitor, 57600 baud", "--eeg-type a2000 --eeg-port com%d"},
    {"as3", false, "Datex AS/3 anaesthesia monitor, 19200 baud even parity",
     "--monitor-port com%d"},
    {"anemon", false, "ANEMON-I analgesia-index monitor, 9600 baud (value baud)",
     "--anemon-port com%d"},
}};

}  // namespace

std::span<const DeviceKind> DeviceKinds() {
  return kKinds;
}

const DeviceKind* FindDeviceKind(std::string_view name) {
  for (const DeviceKind& kind : kKinds) {
    if (kind.name == name) {
      return &kind;
    }
  }
  return nullptr;
}

std::unique_ptr<CDeviceEmulator> CreateEmulator(std::string_view name, EmulatorSetup setup) {
  if (name == "graseby") {
    return std::make_unique<CGrasebyEmulator>(std::move(setup));
  }
  if (name == "fresenius") {
    return std::make_unique<CFreseniusEmulator>(std::move(setup));
  }
  if (name == "harvard") {
    return std::make_unique<CHarvardEmulator>(std::move(setup));
  }
  if (name == "alaris") {
    return std::make_unique<CAlarisEmulator>(std::move(setup));
  }
  if (name == "a1000") {
    return std::make_unique<CAspectA1000Emulator>(std::move(setup));
  }
  if (name == "a2000") {
    return std::make_unique<CAspectA2000Emulator>(std::move(setup));
  }
  if (name == "as3") {
    return std::make_unique<CDatexAS3Emulator>(std::move(setup));
  }
  if (name == "anemon") {
    return std::make_unique<CAnemonEmulator>(std::move(setup));
  }
  return nullptr;
}

}  // namespace devsim
