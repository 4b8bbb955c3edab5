#include "cli/configuration_description.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"

namespace cli {

namespace {

namespace mode = settings::configured_mode;

std::string Number(double value, const char* format = "%g") {
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A recording gives the drug, the set and the patient; the mode and the targets are the
// settings' in every session.
std::string BaseText(const DescribedConfiguration& d, bool ofTheModel) {
  return d.base == ConfigurationBase::kRecording && ofTheModel ? "the recording's PK report"
                                                               : "settings " + d.settingsPath;
}

// "(option --drug)", or the settings or the recording for what no option gave.
std::string Source(const DescribedConfiguration& d, std::initializer_list<std::string_view> names,
                   bool ofTheModel = true) {
  std::string given;
  std::size_t count = 0;
  for (const std::string_view name : names) {
    if (d.options.Has(name)) {
      given += (count++ == 0 ? "--" : ", --") + std::string(name);
    }
  }
  if (count == 0) {
    return " (" + BaseText(d, ofTheModel) + ")";
  }
  return count == names.size()
             ? " (option " + given + ")"
             : " (option " + given + "; the rest " + BaseText(d, ofTheModel) + ")";
}

std::string ModeText(std::int32_t configuredMode) {
  switch (configuredMode) {
    case mode::kPlasmaSteering:
      return "plasma steering";
    case mode::kEffectSiteSteering:
      return "effect-site steering";
    case mode::kClosedLoop:
      return "closed loop";
    default:
      return "manual (bolus/infusion)";
  }
}

std::string SetLabel(const CPkModel& model, std::int32_t drug, std::int32_t set) {
  std::vector<std::string> sets;
  model.FillSetList(sets, drug);
  return set >= 0 && static_cast<std::size_t>(set) < sets.size()
             ? sets[static_cast<std::size_t>(set)]
             : "";
}

}  // namespace

std::string PlasmaInsteadOfEffectSite(const settings::SessionConfiguration& c,
                                      const CPkModel& model) {
  if (c.mode != mode::kEffectSiteSteering || model.hasEffectSite != 0) {
    return "";
  }
  return "the set " + SetLabel(model, c.drugIndex, c.setIndex) +
         " has no effect site: the plasma concentration is steered instead";
}

std::string DescribeConfiguration(const DescribedConfiguration& d) {
  const settings::SessionConfiguration& c = d.configuration;
  const std::string unit =
      std::string(d.model.concentrationUnit,
                  strnlen(d.model.concentrationUnit, sizeof d.model.concentrationUnit)) +
      "/ml";
  std::string text = "drug: " + std::string(drug_catalogue::ListText(c.drugIndex)) + ", index " +
                     std::to_string(c.drugIndex) + Source(d, {"drug"}) + "\n";
  const bool firstSetOfGivenDrug =
      !d.options.Has("set") && d.options.Has("drug") && d.base == ConfigurationBase::kSettings;
  text += "parameter set: " + std::to_string(c.setIndex) + ", " +
          SetLabel(d.model, c.drugIndex, c.setIndex) +
          (firstSetOfGivenDrug ? std::string(" (the first set of --drug)") : Source(d, {"set"})) +
          "\n";
  text += "patient: " + (c.patientName.empty() ? std::string("(no name)") : c.patientName) + ", " +
          Number(c.weightKg) + " kg, " + Number(c.heightCm) + " cm, " + Number(c.ageYears) +
          " years, " + (c.gender == 1 ? "female" : "male") + ", " +
          (c.heartFailure ? "heart failure" : "no heart failure") +
          Source(d, {"subject", "weight", "height", "age", "female", "male", "heart-failure",
                     "no-heart-failure"}) +
          "\n";
  std::string modeText = ModeText(c.mode);
  if (!PlasmaInsteadOfEffectSite(c, d.model).empty()) {
    modeText += ", plasma steered: the set has no effect site";
  }
  text += "mode: " + modeText + Source(d, {"mode"}, false) + "\n";
  if (c.mode != mode::kBolusInfusion) {
    text += "target: " + Number(c.initialConcentration, "%.2f") + " " + unit +
            Source(d, {"target"}, false) + "\n";
  }
  if (c.mode == mode::kClosedLoop) {
    text += "BIS target: " + Number(c.bisTargetPercent) + Source(d, {"bis-target"}, false) + "\n";
  }
  return text;
}

}  // namespace cli
