#include "devices/pumps/pump_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/simulated_pump.h"
#include "pk/pk_model.h"
#include "platform/system_mode.h"
#include "testing/fake_session.h"

namespace {

using testing_support::FakeSession;

std::string Padded(std::string text) {
  text.resize(39, ' ');
  return text;
}

TEST(PumpStateTexts, TableHoldsEveryTextPaddedWithItsThreeExceptions) {
  const std::string notAssigned = "Not assigned non-critical code\t\t\t";
  const std::vector<std::string> expected = {
      Padded("OK"),
      Padded("Low battery"),
      "Syringe nearly empty. Please change soon",
      Padded("Nearly occlusion. Please check."),
      Padded("Not assigned non-cricital code."),
      Padded("Press computer enable"),
      Padded("Line occluded"),
      Padded("Air in line"),
      Padded("Door open"),
      Padded("User time out"),
      Padded("Computer time out"),
      Padded("Empty container detector removed"),
      Padded("Check infusion set"),
      Padded("Invalid infusion rate"),
      Padded("Invalid pump status"),
      Padded("Syringe empty.  Please change now."),
      Padded("Stalled: check syringe & tubing"),
      Padded("Check and clear alarm on pump."),
      Padded("Check and clear error on pump."),
      Padded("Use F7 to reset maximum Graseby rate"),
      Padded("Reseat syringe in pump and check clamp"),
      Padded("Check syringe flange"),
      Padded("No computer control. PRESS STOP ON PUMP"),
      Padded("No control. Check & Ack syringe NOW"),
      Padded("OK"),
      Padded("Syringe volume low, please change soon"),
      notAssigned,
      notAssigned,
      notAssigned,
      Padded("Syringe empty.  Please change now."),
      Padded("Pump paused: no serial communication"),
      Padded("Purge dialogs"),
      Padded("Loss of volume data, repair in progress"),
      "Pump not initialised\t\t\t\t\t",
  };
  ASSERT_EQ(expected.size(), CPumpDriver::kStateTextCount);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(CPumpDriver::StateTextEntry(i), expected[i]) << "entry " << i;
  }
  EXPECT_EQ(CPumpDriver::StateTextEntry(34), "");
  EXPECT_EQ(expected[2].size(), 40u);

  // Errors are entry c - 96, statuses entry s - 40; other codes have no text.
  EXPECT_EQ(CPumpDriver::StateText(0), expected[0]);
  EXPECT_EQ(CPumpDriver::StateText(PumpError::kLowBattery), expected[1]);
  EXPECT_EQ(CPumpDriver::StateText(PumpError::kNoControlAckSyringe), expected[23]);
  EXPECT_EQ(CPumpDriver::StateText(PumpStatus::kSyringeLow), expected[25]);
  EXPECT_EQ(CPumpDriver::StateText(PumpStatus::kNotInitialised), expected[33]);
  for (int code : {1, 64, 74, 96, 120}) {
    EXPECT_EQ(CPumpDriver::StateText(code), "") << code;
  }
}

class PumpAccessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.weight = 70;
    model.infusateConcentration = 10;  // mg/ml
    session.SetSystemMode(system_mode::kSimulation | system_mode::kRunning);
    pump.ConnectQuietly(session, model);
  }

  FakeSession session;
  CPkModel model;
  CSimulatedPump pump{&session, &model};
};

TEST_F(PumpAccessorTest, DoseUnitsConvertThroughTheModelsSyringeAndWeight) {
  session.SetInfusionRateUnits(3);  // ug/kg/min
  pump.SetManualRateDose(100);
  EXPECT_FLOAT_EQ(pump.GetManualRate(), 42.0f);

  session.SetBolusDoseUnits(1);  // mg/kg
  pump.SetBolusToGoDose(1);
  EXPECT_FLOAT_EQ(pump.GetBolusToGo(), 7.0f);
  EXPECT_NEAR(pump.GetBolusToGoDose(), 1.0, 1e-6);

  session.SetBolusDoseUnits(0);  // mg
  pump.SetInfusionRate(60, 0);
  session.SetRelativeTime(60);
  EXPECT_DOUBLE_EQ(pump.GetTotalVolume(), 1.0);
  EXPECT_DOUBLE_EQ(pump.GetTotalAmount(), 10.0);
}

TEST_F(PumpAccessorTest, ReplayModesAnswerWithTheRecordedLine) {
  pump.SetInfusionRate(60, 0);
  session.SetRelativeTime(60);
  pump.SetBolusToGo(4);
  session.SetRecordedBolusToGo(2.5f);
  session.SetRecordedVolume(12.5f);
  struct Case {
    std::uint32_t runMode;
    float bolus;
    double volume;
  };
  const std::vector<Case> cases = {{system_mode::kSimulation, 4.0f, 1.0},
                                   {system_mode::kReal, 4.0f, 1.0},
                                   {system_mode::kTrack, 2.5f, 12.5},
                                   {system_mode::kCalculation, 2.5f, 12.5}};
  for (const Case& c : cases) {
    session.SetSystemMode(c.runMode | system_mode::kRunning);
    EXPECT_EQ(pump.GetBolusToGo(), c.bolus) << c.runMode;
    EXPECT_DOUBLE_EQ(pump.GetTotalVolume(), c.volume) << c.runMode;
  }
}

TEST(PumpWithoutSession, ReportsNothingDeliveredAndConvertsNothing) {
  CSimulatedPump pump{nullptr, nullptr};
  pump.SetBolusToGo(3);
  EXPECT_EQ(pump.GetSession(), nullptr);
  EXPECT_EQ(pump.GetTotalVolume(), 0.0);
  EXPECT_EQ(pump.GetTotalAmount(), 0.0);
  EXPECT_EQ(pump.GetBolusToGo(), 3.0f);
  EXPECT_EQ(pump.GetBolusToGoDose(), 0.0);
  pump.SetManualRate(20);
  pump.SetManualRateDose(100);
  EXPECT_EQ(pump.GetManualRate(), 0.0f);
  pump.Infuse(0);  // nothing to steer with
  EXPECT_EQ(pump.GetInfusionRate(), 0.0f);
}

}  // namespace
