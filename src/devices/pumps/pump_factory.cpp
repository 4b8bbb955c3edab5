#include "devices/pumps/pump_factory.h"

#include "devices/pumps/simulated_pump.h"

std::unique_ptr<CPumpDriver> CreatePumpDriver(int, const PumpConstruction& construction) {
  return std::make_unique<CSimulatedPump>(construction.session, construction.model);
}
