#include "ui/view_texts.h"

#include <cstdio>

#include "platform/system_mode.h"
#include "platform/text_format.h"

namespace view_text {

namespace {

using text_format::Format;

constexpr std::int16_t kMonitorBits = 0x00E0;
constexpr std::int16_t kFirstRedCode = 5;

}  // namespace

std::string Value(double value) {
  return Format("%7.2lf", value);
}

std::string Nibp(double systolic, double mean, double diastolic) {
  return Format("%3.0lf/%3.0lf/%3.0lf", systolic, mean, diastolic);
}

std::string AnalgesiaIndex(double index, double trend) {
  return Format("%7.2lf/%7.2lf", index, trend);
}

std::string DateAndTime(const platform::LocalDateTime& now) {
  return Format("%02d/%02d/%04d - %02d:%02d:%02d", now.day, now.month, now.year, now.hour,
                now.minute, now.second);
}

std::string ElapsedTime(std::int32_t s) {
  return Format("Days %02d  %02d:%02d:%02d", s / 86400, s / 3600 - 24 * (s / 86400),
                s / 60 - 60 * (s / 3600), s % 60);
}

std::string ModeText(std::uint32_t systemMode, bool paused, bool closedLoopSwitch) {
  std::string text;
  switch (system_mode::RunMode(systemMode)) {
    case system_mode::kReal:
      text = "Real";
      break;
    case system_mode::kSimulation:
      text = "Sim.";
      break;
    case system_mode::kTrack:
      text = "Track";
      break;
    case system_mode::kCalculation:
      text = "Calc.";
      break;
    default:
      return ", idle";
  }
  if (paused) {
    text += ", pause";
  } else if (closedLoopSwitch) {
    text += ", closedloop";
  } else {
    text += ", openloop";
  }
  if (!closedLoopSwitch && (systemMode & system_mode::kClosedLoopCapable) != 0) {
    text += ", CL cap.";
  }
  return text;
}

LampColour Lamp(std::int16_t code, bool current) {
  const int intensity = current ? 254 : 127;
  if (code == 0) {
    return {0, intensity, 0};
  }
  const std::int16_t reduced = static_cast<std::int16_t>(code & ~kMonitorBits);
  if (reduced < kFirstRedCode) {
    return {intensity, intensity, 0};
  }
  return {intensity, 0, 0};
}

std::string BolusUnitLabel(std::int32_t index, const std::string& massUnit,
                           const std::string& secondUnit) {
  if (index == 0) {
    return Format("%ss", massUnit.c_str());
  }
  return Format("%ss/kg", index == 1 ? massUnit.c_str() : secondUnit.c_str());
}

std::string RateUnitLabel(std::int32_t index, const std::string& massUnit,
                          const std::string& secondUnit) {
  switch (index) {
    case 0:
      return Format("%ss/min", massUnit.c_str());
    case 1:
      return Format("%ss/hour", massUnit.c_str());
    case 2:
      return Format("%ss/kg/min", massUnit.c_str());
    case 3:
      return Format("%ss/kg/min", secondUnit.c_str());
    default:
      return Format("%ss/kg/hour", massUnit.c_str());
  }
}

std::string ConcentrationUnitLabel(const std::string& secondUnit) {
  return Format("%s/ml", secondUnit.c_str());
}

double RateInDoseUnits(double rate_ml_h, double infusateConcentration, double weightKg,
                       std::int32_t index) {
  const double amountPerHour = rate_ml_h * infusateConcentration;
  switch (index) {
    case 0:
      return amountPerHour / 60.0;
    case 1:
      return amountPerHour;
    case 2:
      return weightKg > 0 ? amountPerHour / (weightKg * 60.0) : 0.0;
    case 3:
      return weightKg > 0 ? amountPerHour / (weightKg * 60.0) * 1000.0 : 0.0;
    default:
      return weightKg > 0 ? amountPerHour / weightKg : 0.0;
  }
}

}  // namespace view_text
