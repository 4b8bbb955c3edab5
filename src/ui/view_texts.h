// The texts and colours the session view composes from the document's values: the two clocks,
// the mode text, the device lamps, the unit labels and the value formats. Pure functions, so
// that what the anaesthetist reads can be checked without a window.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace view_text {

// "%7.2lf" and the other printf formats of the view's fields.
std::string Value(double value);
std::string Nibp(double systolic, double mean, double diastolic);
std::string AnalgesiaIndex(double index, double trend);

// "%02d/%02d/%04d - %02d:%02d:%02d" (day, month, year, hours, minutes, seconds).
std::string DateAndTime(const platform::LocalDateTime& now);
// "Days %02d  %02d:%02d:%02d" of `seconds` of session time.
std::string ElapsedTime(std::int32_t seconds);

// "Real", "Sim.", "Track" or "Calc." with ", pause" / ", closedloop" / ", openloop" and
// ", CL cap."; ", idle" without a run mode.
std::string ModeText(std::uint32_t systemMode, bool paused, bool closedLoopSwitch);

struct LampColour {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const LampColour&) const = default;
};
// The lamp of a device with status `code`: dark green for 0, olive for a reduced code below 5,
// else dark red; at double intensity for the device whose text the status line shows.
LampColour Lamp(std::int16_t code, bool current);

// Unit labels by the session's unit indices and the drug's units ("mg" and "ug", or "ug" and
// "ng").
std::string BolusUnitLabel(std::int32_t bolusUnitIndex, const std::string& massUnit,
                           const std::string& secondUnit);
std::string RateUnitLabel(std::int32_t rateUnitIndex, const std::string& massUnit,
                          const std::string& secondUnit);
std::string ConcentrationUnitLabel(const std::string& secondUnit);

// The pump rate in the session's rate unit: rate (ml/h) times the infusate concentration,
// converted by the rate unit index.
double RateInDoseUnits(double rate_ml_h, double infusateConcentration, double weightKg,
                       std::int32_t rateUnitIndex);

}  // namespace view_text
