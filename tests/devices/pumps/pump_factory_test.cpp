#include "devices/pumps/pump_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/graseby_pump.h"
#include "devices/pumps/simulated_pump.h"
#include "pk/pk_model.h"
#include "platform/fake_serial_line.h"
#include "support/fake_session.h"

namespace {

using testing_support::FakeSession;

class PumpFactoryTest : public ::testing::Test {
 protected:
  PumpFactoryTest() {
    construction.lines = &lines;
    construction.ui = &session.Ui();
    construction.session = &session;
    construction.model = &model;
  }

  platform::FakeSerialLineProvider lines;
  FakeSession session;
  CPkModel model;
  PumpConstruction construction;
};

TEST_F(PumpFactoryTest, SimulationAndUnknownTypesGiveTheSimulatedPump) {
  for (int type : {pump_type::kSimulation, 7, -1}) {
    const std::unique_ptr<CPumpDriver> pump = CreatePumpDriver(type, construction);
    ASSERT_NE(dynamic_cast<CSimulatedPump*>(pump.get()), nullptr) << type;
    EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kNotInitialised);
    EXPECT_EQ(pump->GetSession(), &session);
    EXPECT_FALSE(pump->IsOpen());
  }
  EXPECT_EQ(lines.CreatedCount(1), 0);
}

// The Graseby driver opens the configured line with its own speed and frame and is not yet
// connected: the session's ConnectPump runs its dialogs.
TEST_F(PumpFactoryTest, GrasebyTypeGivesTheGrasebyDriverOnTheConfiguredLine) {
  construction.port = 3;
  construction.parity = platform::kParityOdd;
  construction.rtsCts = 1;
  const std::unique_ptr<CPumpDriver> pump = CreatePumpDriver(pump_type::kGraseby3400, construction);
  ASSERT_NE(dynamic_cast<CGrasebyPump*>(pump.get()), nullptr);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kNotInitialised);
  std::string text;
  EXPECT_EQ(pump->GetStatus(text), PumpStatus::kNotInitialised);
  EXPECT_EQ(pump->GetSession(), &session);
  EXPECT_TRUE(pump->IsOpen());
  EXPECT_EQ(pump->GetPortNumber(), 3);
  const platform::LineSettings settings = lines.Line(3).LastSettings();
  EXPECT_EQ(settings.baud, 9600);
  EXPECT_EQ(settings.dataBits, 8);
  EXPECT_EQ(settings.stopBits, platform::kStopBitsOne);
  EXPECT_EQ(settings.parity, platform::kParityOdd);
  EXPECT_TRUE(settings.rtsCts);
}

// A Graseby configured without a line is still the Graseby driver: it shows the invalid port
// instead of running the case on a simulated pump.
TEST_F(PumpFactoryTest, GrasebyWithoutALineShowsTheInvalidPort) {
  const std::unique_ptr<CPumpDriver> pump = CreatePumpDriver(pump_type::kGraseby3400, construction);
  ASSERT_NE(dynamic_cast<CGrasebyPump*>(pump.get()), nullptr);
  std::string text;
  EXPECT_EQ(pump->GetStatus(text), SerialError::kInvalidPort);
}

// A case configured for a real pump must never run on a simulated one.
TEST_F(PumpFactoryTest, SerialTypesWithoutTheirDriverGiveNoneAndAreNamed) {
  for (int type : {pump_type::kFreseniusDps, pump_type::kHarvard22, pump_type::kTivaPx000}) {
    EXPECT_EQ(CreatePumpDriver(type, construction), nullptr) << type;
  }
  EXPECT_EQ(PumpDriverMissingText(pump_type::kHarvard22),
            "The pump type Harvard 22 cannot be driven by this version of the program. Choose the "
            "pump type Simulation, or a version that drives this pump.");
}

}  // namespace
