#include "settings/session_configuration.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "platform/text_format.h"

namespace settings {

namespace limits = configuration_limits;
using namespace device_codes;

DeviceConfiguration DeviceConfiguration::AllOff() {
  DeviceConfiguration off;
  off.syringeType = 0;
  off.eegDeviceSwitch = false;
  return off;
}

std::string IntegerRangeMessage(std::int32_t low, std::int32_t high, std::string_view what) {
  return text_format::Format("Please enter an integer between %d and %d for %.*s", low, high,
                             static_cast<int>(what.size()), what.data());
}

std::string ValueRangeMessage(double low, double high, std::string_view what) {
  return text_format::Format("Please enter a value between %3.1f and %3.1f for %.*s", low, high,
                             static_cast<int>(what.size()), what.data());
}

namespace {

// The patient's limits are whole numbers held as reals.
std::string RangeOfWhole(double low, double high, std::string_view what) {
  return IntegerRangeMessage(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high), what);
}

// Written so that a value that is not a number fails as well.
bool Within(double value, double low, double high) {
  return value >= low && value <= high;
}

bool Within(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

std::string CheckPatient(const SessionConfiguration& c) {
  if (!Within(c.ageYears, limits::kMinAgeYears, limits::kMaxAgeYears)) {
    return RangeOfWhole(limits::kMinAgeYears, limits::kMaxAgeYears, "patient's age");
  }
  if (!Within(c.weightKg, limits::kMinWeightKg, limits::kMaxWeightKg)) {
    return RangeOfWhole(limits::kMinWeightKg, limits::kMaxWeightKg, "patient's weight");
  }
  if (!Within(c.heightCm, limits::kMinHeightCm, limits::kMaxHeightCm)) {
    return RangeOfWhole(limits::kMinHeightCm, limits::kMaxHeightCm, "patient's height");
  }
  if (!Within(c.gender, 0, 1)) {
    return "Please choose the patient's gender: 0 male or 1 female";
  }
  return {};
}

// A zero interval would make the control cycle compute or store on every turn of its loop.
std::string CheckIntervals(const SessionConfiguration& c) {
  if (!Within(c.timeIncrementSeconds, limits::kMinIntervalSeconds, limits::kMaxIntervalSeconds)) {
    return IntegerRangeMessage(limits::kMinIntervalSeconds, limits::kMaxIntervalSeconds,
                               "time increment");
  }
  if (!Within(c.storeIntervalSeconds, limits::kMinIntervalSeconds, limits::kMaxIntervalSeconds)) {
    return IntegerRangeMessage(limits::kMinIntervalSeconds, limits::kMaxIntervalSeconds,
                               "data store ");
  }
  return {};
}

// The bolus/infusion mode never steers to the initial concentration; every other mode, closed
// loop included, starts with it as the target.
// The target's range is the drug's, in the drug's own unit.
std::string CheckTargets(const SessionConfiguration& c, const CPkModel& model) {
  const double highest = model.drug == c.drugIndex && model.maxConcentration > 0
                             ? model.maxConcentration
                             : limits::kMaxInitialConcentration;
  if (c.mode != configured_mode::kBolusInfusion && !Within(c.initialConcentration, 0.0, highest)) {
    return ValueRangeMessage(0.0, highest, "initial concentration ");
  }
  if (c.mode == configured_mode::kClosedLoop &&
      !Within(c.bisTargetPercent, limits::kMinBisTargetPercent, limits::kMaxBisTargetPercent)) {
    return ValueRangeMessage(limits::kMinBisTargetPercent, limits::kMaxBisTargetPercent,
                             "BIS target ");
  }
  // The Bayes fit divides a sample's age by these.
  if (!(c.bisSampleTimeConstantSeconds > 0) || !std::isfinite(c.bisSampleTimeConstantSeconds)) {
    return "Please enter a positive number of seconds for the BIS sample time constant";
  }
  if (!(c.nibpSampleTimeConstantSeconds > 0) || !std::isfinite(c.nibpSampleTimeConstantSeconds)) {
    return "Please enter a positive number of seconds for the NIBP sample time constant";
  }
  return {};
}

std::string CheckModeAndDrug(const SessionConfiguration& c, const CPkModel& model) {
  if (!Within(c.mode, configured_mode::kPlasmaSteering, configured_mode::kClosedLoop)) {
    return IntegerRangeMessage(configured_mode::kPlasmaSteering, configured_mode::kClosedLoop,
                               "mode");
  }
  if (!Within(c.drugIndex, 0, drug_catalogue::kDrugCount - 1)) {
    return IntegerRangeMessage(0, drug_catalogue::kDrugCount - 1, "drug");
  }
  std::vector<std::string> sets;
  drug_catalogue::ListSets(c.drugIndex, model, sets);
  const auto setCount = static_cast<std::int32_t>(sets.size());
  if (!Within(c.setIndex, 0, setCount - 1)) {
    return IntegerRangeMessage(0, setCount - 1, "kinetic set");
  }
  if (!Within(c.infusionRateUnitIndex, 0, limits::kRateUnitCount - 1)) {
    return IntegerRangeMessage(0, limits::kRateUnitCount - 1, "infusion rate units");
  }
  if (!Within(c.bolusDoseUnitIndex, 0, limits::kBolusUnitCount - 1)) {
    return IntegerRangeMessage(0, limits::kBolusUnitCount - 1, "bolus dose units");
  }
  return {};
}

template <std::size_t N>
std::string TextOf(const char (&buffer)[N]) {
  return std::string(buffer, strnlen(buffer, N));
}

// "mg" or "ug": the model's once it has the drug, else the catalogue's.
std::string AmountUnit(const SessionConfiguration& c, const CPkModel& model) {
  if (model.drug == c.drugIndex && model.amountUnit[0] != '\0') {
    return TextOf(model.amountUnit);
  }
  return drug_catalogue::UnitType(c.drugIndex, model) == 0 ? "mg" : "ug";
}

std::string CheckPump(const DeviceConfiguration& d) {
  if (!Within(d.pumpType, kPumpSimulated, kPumpAlaris)) {
    return IntegerRangeMessage(kPumpSimulated, kPumpAlaris, "pump type");
  }
  if (!Within(d.syringeType, kSyringeSetByPump, kLastSyringeType)) {
    return IntegerRangeMessage(kSyringeSetByPump, kLastSyringeType, "syringe type");
  }
  if (d.pumpType == kPumpHarvard && d.syringeType == kSyringeSetByPump) {
    return "Please enter a syringe type for Harvard pump";
  }
  if (d.pumpType == kPumpAlaris && !Within(d.pumpId, 1, kLastAlarisPumpId)) {
    return IntegerRangeMessage(1, kLastAlarisPumpId, "pump ID");
  }
  if (d.pumpType == kPumpFresenius && !Within(d.pumpId, 1, kLastFreseniusPumpId)) {
    return IntegerRangeMessage(1, kLastFreseniusPumpId, "pump ID");
  }
  if (!Within(d.pumpParity, 0, kLastParity)) {
    return IntegerRangeMessage(0, kLastParity, "pump parity");
  }
  return {};
}

std::string CheckPorts(const DeviceConfiguration& d) {
  const struct {
    std::int32_t port;
    std::string_view what;
  } ports[] = {{d.pumpPort, "pump port"},
               {d.eegPort, "EEG monitor port"},
               {d.anaesthesiaMonitorPort, "hemodynamic monitor port"},
               {d.analgesiaMonitorPort, "Anemon monitor port"}};
  for (const auto& entry : ports) {
    if (!Within(entry.port, kPortOff, kLastPort)) {
      return IntegerRangeMessage(kPortOff, kLastPort, entry.what);
    }
  }
  return {};
}

std::string CheckMonitors(const DeviceConfiguration& d) {
  if (!Within(d.eegType, kEegAspectA1000, kEegAspectA2000)) {
    return IntegerRangeMessage(kEegAspectA1000, kEegAspectA2000, "EEG monitor type");
  }
  if (!Within(d.analgesiaMonitorParity, 0, kLastParity)) {
    return IntegerRangeMessage(0, kLastParity, "Anemon monitor parity");
  }
  if (!Within(d.analgesiaMonitorSpeedIndex, 0, kLastSpeedIndex)) {
    return IntegerRangeMessage(0, kLastSpeedIndex, "Anemon monitor speed");
  }
  return {};
}

}  // namespace

std::string InfusateProblem(const SessionConfiguration& c, const CPkModel& model) {
  const double highest = drug_catalogue::MaxInfusateConcentration(c.drugIndex, c.setIndex, model);
  if (c.infusateConcentration == 0 || Within(c.infusateConcentration, 0.0, highest)) {
    return {};
  }
  const std::string unit = AmountUnit(c, model) + "/ml";
  const std::string preparation(
      drug_catalogue::MaxInfusatePreparation(c.drugIndex, c.setIndex, model));
  char text[320];
  std::snprintf(text, sizeof text,
                "Please enter an infusate concentration above 0 and at most %g %s for %s (%s); "
                "%g %s is refused",
                highest, unit.c_str(), std::string(drug_catalogue::ListText(c.drugIndex)).c_str(),
                preparation.c_str(), c.infusateConcentration, unit.c_str());
  return text;
}

std::string EffectSiteSteeringProblem(const SessionConfiguration& c, const CPkModel& model) {
  if (c.mode != configured_mode::kEffectSiteSteering || model.drug != c.drugIndex ||
      model.hasEffectSite != 0) {
    return {};
  }
  return std::string(drug_catalogue::ListText(c.drugIndex)) + ", set \"" + TextOf(model.setLabel) +
         "\" has no effect site: effect-site steering steers the plasma concentration instead";
}

std::string ValidateConfiguration(const SessionConfiguration& configuration,
                                  const CPkModel& model) {
  for (std::string message :
       {CheckPatient(configuration), CheckIntervals(configuration),
        CheckTargets(configuration, model), CheckModeAndDrug(configuration, model),
        InfusateProblem(configuration, model), CheckPump(configuration.devices),
        CheckPorts(configuration.devices), CheckMonitors(configuration.devices)}) {
    if (!message.empty()) {
      return message;
    }
  }
  return {};
}

}  // namespace settings
