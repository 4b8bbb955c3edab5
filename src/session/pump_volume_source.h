// What a simulated patient receives from its session: the volume of the session's current
// pump, at the syringe concentration of the session's model.
//
// Threads: control thread only (the simulated patient asks from CheckForData).
#pragma once

#include <atomic>

#include "devices/monitors/infused_volume_source.h"
#include "devices/pumps/pump_driver.h"
#include "pk/pk_model.h"

class CPumpVolumeSource final : public InfusedVolumeSource {
 public:
  // `pump` is the session's current-pump slot; both must outlive the source.
  CPumpVolumeSource(const std::atomic<CPumpDriver*>& pump, const CPkModel& model)
      : pump_(pump), model_(model) {}

  double GetVolumeInfused_ml(std::int32_t now) override;
  double GetSyringeConcentration() const override;

 private:
  const std::atomic<CPumpDriver*>& pump_;
  const CPkModel& model_;
};
