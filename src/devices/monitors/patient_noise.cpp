#include "devices/monitors/patient_noise.h"

#include <cmath>
#include <numbers>

double PatientNoise::Uniform() {
  // The middle of one of 2^32 equal cells: never 0, never 1.
  return (static_cast<double>(generator_()) + 0.5) / 4294967296.0;
}

double PatientNoise::Normal() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spareNormal_;
  }
  const double radius = std::sqrt(-2.0 * std::log(Uniform()));
  const double angle = 2.0 * std::numbers::pi * Uniform();
  spareNormal_ = radius * std::sin(angle);
  hasSpare_ = true;
  return radius * std::cos(angle);
}
