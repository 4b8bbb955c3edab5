#include "devices/pumps/simulated_pump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pk/pk_model.h"
#include "platform/system_mode.h"
#include "testing/fake_session.h"

namespace {

using testing_support::FakeSession;

class SimulatedPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.SetSystemMode(system_mode::kSimulation | system_mode::kRunning);
    session.SetRelativeTime(50);
  }

  std::int16_t Status() {
    std::string text;
    return pump.GetStatus(text);
  }

  FakeSession session;
  CPkModel model;
  CSimulatedPump pump{&session, &model};
};

TEST_F(SimulatedPumpTest, ConnectionShowsTheWarningAndThenRunsAtMost1200) {
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  ASSERT_EQ(pump.ConnectPump(session, model), CPumpDriver::kDone);

  const auto prompts = session.Prompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, CPumpDriver::kConnectionWarning);
  EXPECT_EQ(prompts[0].type, 1);
  EXPECT_TRUE(prompts[0].waitForAnswer);
  EXPECT_EQ(Status(), PumpStatus::kOk);
  EXPECT_EQ(pump.GetMaxRate(), 1200.0f);
  EXPECT_EQ(pump.GetNextInfusionTime(), 50);

  // Held at the maximum, whatever is asked.
  for (double asked : {1500.0, 2000.0}) {
    pump.SetInfusionRate(asked, 100);
    EXPECT_EQ(pump.GetInfusionRate(), 1200.0f) << asked;
  }
}

TEST_F(SimulatedPumpTest, CancelledWarningAbortsAndLeavesThePumpUninitialised) {
  session.QueueClose(PromptId::kPumpConnectionWarning);
  EXPECT_EQ(pump.ConnectPump(session, model), CPumpDriver::kAborted);
  std::string text;
  EXPECT_EQ(pump.GetStatus(text), PumpStatus::kNotInitialised);
  EXPECT_EQ(text, "Pump not initialised\t\t\t\t\t");
}

TEST_F(SimulatedPumpTest, QuietConnectionAsksNothing) {
  pump.ConnectQuietly(session, model);
  EXPECT_TRUE(session.Prompts().empty());
  EXPECT_EQ(pump.GetMaxRate(), 1200.0f);
  // Its port is closed, but there is no serial part to report.
  std::string text;
  EXPECT_EQ(pump.GetStatus(text), 0);
  EXPECT_EQ(text, "OK" + std::string(37, ' '));
}

TEST_F(SimulatedPumpTest, VolumeIsTheIntegralOfTheCommandedRate) {
  pump.ConnectQuietly(session, model);
  pump.SetInfusionRate(60, 100);
  const double at100 = pump.ReadVolumeInfused(100);
  EXPECT_DOUBLE_EQ(pump.ReadVolumeInfused(160) - at100, 1.0);
  EXPECT_DOUBLE_EQ(pump.GetVolumeInfused(160) - at100, 1.0);
  // Continuous at a change: the old rate runs up to the change, the new one after it.
  pump.SetInfusionRate(360, 160);
  EXPECT_DOUBLE_EQ(pump.ReadVolumeInfused(160) - at100, 1.0);
  EXPECT_DOUBLE_EQ(pump.ReadVolumeInfused(170) - at100, 2.0);
  // Before the change the formula runs backwards.
  EXPECT_LT(pump.ReadVolumeInfused(150), pump.ReadVolumeInfused(160));
  EXPECT_EQ(pump.ChangeSyringe(), CPumpDriver::kDone);
  EXPECT_DOUBLE_EQ(pump.ReadVolumeInfused(170) - at100, 2.0);
}

TEST_F(SimulatedPumpTest, RatesBeforeConnectionChangeNothing) {
  pump.SetInfusionRate(60, 100);
  EXPECT_EQ(pump.GetInfusionRate(), 0.0f);
  EXPECT_EQ(pump.ReadVolumeInfused(1000), 0.0);
  EXPECT_EQ(pump.PausePump(1, 100), 0);
  EXPECT_EQ(Status(), PumpStatus::kNotInitialised);
}

TEST_F(SimulatedPumpTest, PauseHoldsTheRateAtZeroUntilTheNextCommandAfterResume) {
  pump.ConnectQuietly(session, model);
  pump.SetInfusionRate(60, 0);
  EXPECT_EQ(pump.PausePump(1, 60), 0);
  EXPECT_EQ(Status(), PumpStatus::kPaused);
  EXPECT_EQ(pump.GetInfusionRate(), 0.0f);
  pump.SetInfusionRate(60, 120);
  EXPECT_EQ(pump.GetInfusionRate(), 0.0f);
  EXPECT_DOUBLE_EQ(pump.ReadVolumeInfused(180), 1.0);

  pump.PausePump(1, 130);  // a second pause changes nothing
  EXPECT_EQ(Status(), PumpStatus::kPaused);
  EXPECT_DOUBLE_EQ(pump.ReadVolumeInfused(180), 1.0);

  pump.PausePump(0, 180);
  EXPECT_EQ(Status(), PumpStatus::kOk);
  EXPECT_EQ(pump.GetInfusionRate(), 0.0f);
  pump.SetInfusionRate(60, 180);
  EXPECT_EQ(pump.GetInfusionRate(), 60.0f);
  EXPECT_DOUBLE_EQ(pump.ReadVolumeInfused(240), 2.0);
  pump.PausePump(0, 240);  // resuming a running pump changes nothing
  EXPECT_EQ(pump.GetInfusionRate(), 60.0f);
}

TEST_F(SimulatedPumpTest, RatesThatAreNotPositiveNumbersDeliverNothing) {
  pump.ConnectQuietly(session, model);
  for (double rate : {-60.0, std::nan("")}) {
    pump.SetInfusionRate(rate, 0);
    EXPECT_EQ(pump.GetInfusionRate(), 0.0f) << rate;
    EXPECT_EQ(pump.ReadVolumeInfused(3600), 0.0) << rate;
  }
}

}  // namespace
