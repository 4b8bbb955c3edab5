#include "ui/configuration_checks.h"

#include <cstdio>
#include <string_view>

namespace configuration_checks {

namespace {

constexpr std::string_view kRemoved = "\t\n\r !&()+,-/:;=?\\^{|}~@";

}  // namespace

std::string CleanFileName(const std::string& name) {
  std::string cleaned;
  for (const char c : name) {
    if (c == '.') {
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (kRemoved.find(c) != std::string_view::npos) {
      continue;
    }
    if (byte == 0xB5 || byte == 0xF9) {
      cleaned += 'u';
    } else if (byte == 0xE8 || byte == 0xE9) {
      cleaned += 'e';
    } else {
      cleaned += c;
    }
  }
  return cleaned;
}

std::string ProposeFileName(const std::string& patientName, const platform::LocalDateTime& date) {
  char day[16];
  std::snprintf(day, sizeof day, "%04d%02d%02d", date.year, date.month, date.day);
  return CleanFileName(patientName.substr(0, kMaxPatientNameLength) + day);
}

std::string FirstProblem(const settings::SessionConfiguration& c) {
  namespace limits = settings::configuration_limits;
  namespace codes = settings::device_codes;
  if (c.ageYears < limits::kMinAgeYears || c.ageYears > limits::kMaxAgeYears) {
    return settings::IntegerRangeMessage(1, 120, "patient's age");
  }
  if (c.weightKg < limits::kMinWeightKg || c.weightKg > limits::kMaxWeightKg) {
    return settings::IntegerRangeMessage(3, 200, "patient's weight");
  }
  if (c.heightCm < limits::kMinHeightCm || c.heightCm > limits::kMaxHeightCm) {
    return settings::IntegerRangeMessage(50, 250, "patient's height");
  }
  if (c.timeIncrementSeconds > limits::kMaxIntervalSeconds) {
    return settings::IntegerRangeMessage(0, 50, "time increment");
  }
  if (c.storeIntervalSeconds > limits::kMaxIntervalSeconds) {
    return settings::IntegerRangeMessage(0, 50, "data store ");
  }
  if (c.devices.pumpType == codes::kPumpHarvard &&
      c.devices.syringeType == codes::kSyringeSetByPump) {
    return "Please enter a syringe type for Harvard pump";
  }
  const bool closedLoop = c.mode == settings::configured_mode::kClosedLoop;
  if (!closedLoop && c.mode != settings::configured_mode::kBolusInfusion &&
      (c.initialConcentration < 0.0 || c.initialConcentration > limits::kMaxInitialConcentration)) {
    return settings::ValueRangeMessage(0.0, 10.0, "initial concentration ");
  }
  if (closedLoop && (c.bisTargetPercent < limits::kMinBisTargetPercent ||
                     c.bisTargetPercent > limits::kMaxBisTargetPercent)) {
    return settings::ValueRangeMessage(30.0, 100.0, "BIS target ");
  }
  if (c.devices.pumpType == codes::kPumpAlaris &&
      (c.devices.pumpId < 1 || c.devices.pumpId > codes::kLastAlarisPumpId)) {
    return settings::IntegerRangeMessage(1, 250, "pump ID");
  }
  if (c.devices.pumpType == codes::kPumpFresenius &&
      (c.devices.pumpId < 1 || c.devices.pumpId > codes::kLastFreseniusPumpId)) {
    return settings::IntegerRangeMessage(1, 6, "pump ID");
  }
  return {};
}

std::string OverwriteQuestion(const std::string& path) {
  return path + " file exists. Overwrite? ";
}

std::string AccessProblem(const std::string& path) {
  return path +
         " cannot be accessed. The file may be currently\t\t\tin use or write-protected or the "
         "drive may be full. ";
}

}  // namespace configuration_checks
