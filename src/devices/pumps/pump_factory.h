// The seam through which the session creates its pump from the configured pump type.
//
// For now every type gives a CSimulatedPump: the serial drivers are added here one by one as
// they are written, and until then a session configured for a serial pump runs on the
// simulated one (the type is still recorded in the session's files).
//
// Threads: CreatePumpDriver may be called from any thread; it only constructs.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "devices/pumps/pump_driver.h"

namespace pump_type {

inline constexpr int kSimulation = 0;
inline constexpr int kGraseby3400 = 1;
inline constexpr int kFreseniusDps = 2;
inline constexpr int kHarvard22 = 3;
inline constexpr int kTivaPx000 = 4;

// Settings value PumpType names, indexed by type code.
inline constexpr std::array<std::string_view, 5> kNames = {
    "Simulation", "Graseby3400", "FreseniusDPS", "Harvard 22", "TIVA Px000"};

}  // namespace pump_type

// What a pump driver is constructed with. The serial settings are those of section "Serials";
// drivers that do not need one ignore it. Everything pointed to is borrowed and must outlive
// the driver.
struct PumpConstruction {
  platform::SerialLineProvider* lines = nullptr;
  platform::UserInterface* ui = nullptr;
  SessionInterface* session = nullptr;
  CPkModel* model = nullptr;
  int port = 0;         // Pump: 0 "Off", 1..8 "Com1".."Com8"
  int parity = 0;       // PumpParity
  int rtsCts = 0;       // RtsCtsPump
  int pumpId = 0;       // PumpID: address on a base station or pump address
  int syringeType = 0;  // SyringeType
  int asciiComms = 0;   // AsciiCommsAlaris
};

// A new, unconnected pump (status 73) of `pumpType`; the caller then calls ConnectPump. Never
// null: an unknown type gives the simulated pump, as every type does for now.
std::unique_ptr<CPumpDriver> CreatePumpDriver(int pumpType, const PumpConstruction& construction);
