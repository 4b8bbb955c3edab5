#include "devices/pumps/pump_factory.h"

#include "devices/pumps/alaris_pump.h"
#include "devices/pumps/fresenius_link.h"
#include "devices/pumps/fresenius_pump.h"
#include "devices/pumps/graseby_pump.h"
#include "devices/pumps/harvard_pump.h"
#include "devices/pumps/simulated_pump.h"

namespace {

bool NamesSerialPump(int pumpType) {
  return pumpType >= pump_type::kGraseby3400 && pumpType <= pump_type::kTivaPx000;
}

// The pump at its address on the session's base station; the link is opened on the pump line
// the first time.
std::unique_ptr<CPumpDriver> MakeFreseniusPump(const PumpConstruction& c) {
  if (c.freseniusLink == nullptr || c.session == nullptr) {
    return nullptr;
  }
  std::unique_ptr<CFreseniusLink>& link = *c.freseniusLink;
  if (link == nullptr) {
    link = std::make_unique<CFreseniusLink>(
        c.lines, c.ui, c.session->GetClock(), c.port, CFreseniusLink::kBaudRate, c.parity,
        CFreseniusLink::kDataBits, platform::kStopBitsOne, c.rtsCts);
  }
  return std::make_unique<CFreseniusPump>(c.ui, c.session, c.model, c.pumpId, link.get());
}

}  // namespace

std::unique_ptr<CPumpDriver> CreatePumpDriver(int pumpType, const PumpConstruction& construction) {
  const PumpConstruction& c = construction;
  switch (pumpType) {
    case pump_type::kGraseby3400:
      return std::make_unique<CGrasebyPump>(c.lines, c.ui, c.session, c.model, c.port, c.parity,
                                            c.rtsCts);
    case pump_type::kFreseniusDps:
      return MakeFreseniusPump(c);
    case pump_type::kHarvard22:
      return std::make_unique<CHarvardPump>(c.lines, c.ui, c.session, c.model, c.port, c.parity,
                                            c.rtsCts, c.syringeType);
    case pump_type::kTivaPx000:
      return std::make_unique<CAlarisPump>(c.lines, c.ui, c.session, c.model, c.port, c.parity,
                                           c.rtsCts, c.pumpId, c.asciiComms);
    default:
      return std::make_unique<CSimulatedPump>(c.session, c.model);
  }
}

std::string PumpDriverMissingText(int pumpType) {
  std::string text = "The pump type ";
  if (NamesSerialPump(pumpType)) {
    text.append(pump_type::kNames[static_cast<std::size_t>(pumpType)]);
  } else {
    text.append(std::to_string(pumpType));
  }
  text.append(
      " cannot be driven by this version of the program. Choose the pump type "
      "Simulation, or a version that drives this pump.");
  return text;
}
