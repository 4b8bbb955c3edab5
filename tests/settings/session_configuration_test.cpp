#include "settings/session_configuration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "pk/dose_units.h"
#include "pk/pk_model.h"

namespace {

using settings::SessionConfiguration;

TEST(SessionConfigurationTest, FirstProblemIsNamed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(SessionConfiguration&)> change;
    const char* message;
  } cases[] = {
      {"defaults", [](auto&) {}, ""},
      {"age 0", [](auto& c) { c.ageYears = 0; },
       "Please enter an integer between 1 and 120 for patient's age"},
      {"age not a number", [nan](auto& c) { c.ageYears = nan; },
       "Please enter an integer between 1 and 120 for patient's age"},
      {"age first",
       [](auto& c) {
         c.ageYears = 121;
         c.devices.pumpPort = 12;
       },
       "Please enter an integer between 1 and 120 for patient's age"},
      {"weight", [](auto& c) { c.weightKg = 201; },
       "Please enter an integer between 3 and 200 for patient's weight"},
      {"height 40", [](auto& c) { c.heightCm = 40; },
       "Please enter an integer between 50 and 250 for patient's height"},
      {"height 260", [](auto& c) { c.heightCm = 260; },
       "Please enter an integer between 50 and 250 for patient's height"},
      {"gender", [](auto& c) { c.gender = 2; },
       "Please choose the patient's gender: 0 male or 1 female"},
      {"time increment", [](auto& c) { c.timeIncrementSeconds = 51; },
       "Please enter an integer between 1 and 50 for time increment"},
      {"store interval", [](auto& c) { c.storeIntervalSeconds = 0; },
       "Please enter an integer between 1 and 50 for data store "},
      {"initial concentration, plasma",
       [](auto& c) {
         c.mode = 1;
         c.initialConcentration = 10.5;
       },
       "Please enter a value between 0.0 and 10.0 for initial concentration "},
      {"initial concentration, closed loop",
       [](auto& c) {
         c.mode = 4;
         c.initialConcentration = -1;
       },
       "Please enter a value between 0.0 and 10.0 for initial concentration "},
      {"initial concentration unused in bolus/infusion",
       [](auto& c) {
         c.mode = 3;
         c.initialConcentration = 50;
       },
       ""},
      {"BIS target, closed loop",
       [](auto& c) {
         c.mode = 4;
         c.bisTargetPercent = 29;
       },
       "Please enter a value between 30.0 and 100.0 for BIS target "},
      {"BIS target, open loop",
       [](auto& c) {
         c.mode = 1;
         c.bisTargetPercent = 29;
       },
       ""},
      {"time constant", [](auto& c) { c.nibpSampleTimeConstantSeconds = 0; },
       "Please enter a positive number of seconds for the NIBP sample time constant"},
      {"mode", [](auto& c) { c.mode = 9; }, "Please enter an integer between 1 and 4 for mode"},
      {"drug", [](auto& c) { c.drugIndex = 57; },
       "Please enter an integer between 0 and 19 for drug"},
      {"set",
       [](auto& c) {
         c.drugIndex = 7;
         c.setIndex = 12;
       },
       "Please enter an integer between 0 and 11 for kinetic set"},
      {"rate units", [](auto& c) { c.infusionRateUnitIndex = 5; },
       "Please enter an integer between 0 and 4 for infusion rate units"},
      {"bolus units", [](auto& c) { c.bolusDoseUnitIndex = -1; },
       "Please enter an integer between 0 and 2 for bolus dose units"},
      {"pump type", [](auto& c) { c.devices.pumpType = 5; },
       "Please enter an integer between 0 and 4 for pump type"},
      {"Harvard syringe",
       [](auto& c) {
         c.devices.pumpType = 3;
         c.devices.syringeType = 0;
       },
       "Please enter a syringe type for Harvard pump"},
      {"Alaris id",
       [](auto& c) {
         c.devices.pumpType = 4;
         c.devices.pumpId = 0;
       },
       "Please enter an integer between 1 and 250 for pump ID"},
      {"Fresenius id",
       [](auto& c) {
         c.devices.pumpType = 2;
         c.devices.pumpId = 7;
       },
       "Please enter an integer between 1 and 6 for pump ID"},
      {"Fresenius id 6",
       [](auto& c) {
         c.devices.pumpType = 2;
         c.devices.pumpId = 6;
       },
       ""},
      {"pump port", [](auto& c) { c.devices.pumpPort = 12; },
       "Please enter an integer between 0 and 8 for pump port"},
      {"EEG port", [](auto& c) { c.devices.eegPort = 9; },
       "Please enter an integer between 0 and 8 for EEG monitor port"},
      {"hemodynamic port", [](auto& c) { c.devices.anaesthesiaMonitorPort = -1; },
       "Please enter an integer between 0 and 8 for hemodynamic monitor port"},
      {"EEG type", [](auto& c) { c.devices.eegType = 2; },
       "Please enter an integer between 0 and 1 for EEG monitor type"},
      {"Anemon speed", [](auto& c) { c.devices.analgesiaMonitorSpeedIndex = 5; },
       "Please enter an integer between 0 and 4 for Anemon monitor speed"},
  };
  const CPkModel model;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SessionConfiguration configuration;
    c.change(configuration);
    EXPECT_EQ(settings::ValidateConfiguration(configuration, model), c.message);
  }
}

// Once the model has the drug, the target's range is that drug's, in its own unit.
TEST(SessionConfigurationTest, InitialConcentrationKeepsTheDrugsRange) {
  CPkModel model;
  model.SetPatient("", 170, 0, 40, 70.0f, 0, 1, 0, 10, 0.0f);  // alfentanil, up to 4000 ng/ml
  SessionConfiguration configuration;
  configuration.drugIndex = 1;
  configuration.setIndex = 0;
  configuration.mode = 1;
  configuration.initialConcentration = 100;
  EXPECT_EQ(settings::ValidateConfiguration(configuration, model), "");
  configuration.initialConcentration = 4000.5;
  EXPECT_EQ(settings::ValidateConfiguration(configuration, model),
            "Please enter a value between 0.0 and 4000.0 for initial concentration ");
}

TEST(SessionConfigurationTest, UnitCountsMatchTheUnitLists) {
  for (const int unitType : {0, 1}) {
    EXPECT_EQ(dose_units::RateUnitTexts(unitType).size(),
              static_cast<std::size_t>(settings::configuration_limits::kRateUnitCount));
    EXPECT_EQ(dose_units::BolusUnitTexts(unitType).size(),
              static_cast<std::size_t>(settings::configuration_limits::kBolusUnitCount));
  }
}

}  // namespace
