// CViewAngles: the azimuth and elevation from which the spare panes would show a surface,
// in radians, each kept within 0 to 2 pi. The trend panes do not use them.
#pragma once

class CViewAngles {
 public:
  static constexpr double kButtonStep_deg = 6;
  static constexpr double kResetAzimuth_deg = -36;
  static constexpr double kResetElevation_deg = -6;

  CViewAngles() { Reset(); }

  // Turns the azimuth and the elevation by the given angles.
  void Rotate(double azimuthStep_deg, double elevationStep_deg);
  // Both angles to 0, then turned by -36 degrees of azimuth and -6 of elevation.
  void Reset();

  double Azimuth() const { return azimuth_rad_; }
  double Elevation() const { return elevation_rad_; }

 private:
  double azimuth_rad_ = 0;
  double elevation_rad_ = 0;
};
