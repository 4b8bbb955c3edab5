// The seam through which the session creates its pump from the configured pump type.
//
// Type 0 and any unknown type give the CSimulatedPump; types 1 to 4 their serial drivers. When
// no driver can be made for a serial type (a Fresenius pump without the session's link) the
// factory gives none, and the session refuses to start with it: a case configured for a real
// pump must never run on a simulated one.
//
// Threads: CreatePumpDriver may be called from any thread; it only constructs.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "devices/pumps/pump_driver.h"

class CFreseniusLink;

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
  // The session's base-station link: the first Fresenius pump of a session makes it here, on
  // the pump line, and later ones share it. The session keeps it until its reset and destroys
  // the link's pumps before it. Without it no Fresenius pump is made.
  std::unique_ptr<CFreseniusLink>* freseniusLink = nullptr;
};

// A new, unconnected pump (status 73) of `pumpType`; the caller then calls ConnectPump. Null
// when the type names a serial pump whose driver this version lacks, and for a Fresenius pump
// without the session's link slot (or without a session, whose clock the link runs on).
std::unique_ptr<CPumpDriver> CreatePumpDriver(int pumpType, const PumpConstruction& construction);

// The message for a pump type that CreatePumpDriver cannot drive.
std::string PumpDriverMissingText(int pumpType);
