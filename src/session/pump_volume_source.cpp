#include "session/pump_volume_source.h"

double CPumpVolumeSource::GetVolumeInfused_ml(std::int32_t now) {
  return pump_.load()->GetVolumeInfused(now);
}

double CPumpVolumeSource::GetSyringeConcentration() const {
  return model_.infusateConcentration;
}
