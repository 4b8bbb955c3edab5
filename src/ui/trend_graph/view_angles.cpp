#include "ui/trend_graph/view_angles.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;

double Wrapped(double angle_rad) {
  const double wrapped = std::fmod(angle_rad, kFullTurn);
  if (wrapped < 0) {
    const double turned = wrapped + kFullTurn;
    return turned < kFullTurn ? turned : 0;
  }
  return wrapped;
}

double Radians(double angle_deg) {
  return angle_deg * std::numbers::pi / 180;
}

}  // namespace

void CViewAngles::Rotate(double azimuthStep_deg, double elevationStep_deg) {
  azimuth_rad_ = Wrapped(azimuth_rad_ + Radians(azimuthStep_deg));
  elevation_rad_ = Wrapped(elevation_rad_ + Radians(elevationStep_deg));
}

void CViewAngles::Reset() {
  azimuth_rad_ = 0;
  elevation_rad_ = 0;
  Rotate(kResetAzimuth_deg, kResetElevation_deg);
}
