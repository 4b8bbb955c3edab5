#include "devices/pumps/pump_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/alaris_pump.h"
#include "devices/pumps/fresenius_link.h"
#include "devices/pumps/fresenius_pump.h"
#include "devices/pumps/graseby_pump.h"
#include "devices/pumps/harvard_pump.h"
#include "devices/pumps/simulated_pump.h"
#include "pk/pk_model.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"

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

// Each serial driver opens the configured line with its own speed and frame and is not yet
// connected: the session's ConnectPump runs its dialogs.
TEST_F(PumpFactoryTest, SerialTypesGiveTheirDriverOnTheConfiguredLine) {
  struct Case {
    int type;
    int port;
    int stopBits;
  };
  construction.parity = platform::kParityOdd;
  construction.rtsCts = 1;
  construction.pumpId = 7;
  construction.syringeType = 2;
  construction.asciiComms = 1;
  for (const Case& c : {Case{pump_type::kGraseby3400, 3, platform::kStopBitsOne},
                        Case{pump_type::kHarvard22, 4, platform::kStopBitsTwo},
                        Case{pump_type::kTivaPx000, 5, platform::kStopBitsOne}}) {
    construction.port = c.port;
    const std::unique_ptr<CPumpDriver> pump = CreatePumpDriver(c.type, construction);
    ASSERT_NE(pump, nullptr) << c.type;
    std::string text;
    EXPECT_EQ(pump->GetStatus(text), PumpStatus::kNotInitialised) << c.type;
    EXPECT_EQ(pump->GetSession(), &session) << c.type;
    EXPECT_TRUE(pump->IsOpen()) << c.type;
    const platform::LineSettings settings = lines.Line(c.port).LastSettings();
    EXPECT_EQ(settings.baud, 9600) << c.type;
    EXPECT_EQ(settings.dataBits, 8) << c.type;
    EXPECT_EQ(settings.stopBits, c.stopBits) << c.type;
    EXPECT_EQ(settings.parity, platform::kParityOdd) << c.type;
    EXPECT_TRUE(settings.rtsCts) << c.type;
  }
  construction.port = 6;
  const auto graseby = CreatePumpDriver(pump_type::kGraseby3400, construction);
  EXPECT_NE(dynamic_cast<CGrasebyPump*>(graseby.get()), nullptr);
  const auto harvard = CreatePumpDriver(pump_type::kHarvard22, construction);
  ASSERT_NE(dynamic_cast<CHarvardPump*>(harvard.get()), nullptr);
  EXPECT_EQ(dynamic_cast<CHarvardPump&>(*harvard).GetSyringeType(), 2);
  const auto alaris = CreatePumpDriver(pump_type::kTivaPx000, construction);
  ASSERT_NE(dynamic_cast<CAlarisPump*>(alaris.get()), nullptr);
  EXPECT_EQ(dynamic_cast<CAlarisPump&>(*alaris).GetAddress(), 7);
}

// A serial pump configured without a line is still its driver: it shows the invalid port
// instead of running the case on a simulated pump.
TEST_F(PumpFactoryTest, SerialPumpWithoutALineShowsTheInvalidPort) {
  for (int type : {pump_type::kGraseby3400, pump_type::kHarvard22, pump_type::kTivaPx000}) {
    const std::unique_ptr<CPumpDriver> pump = CreatePumpDriver(type, construction);
    ASSERT_NE(pump, nullptr) << type;
    std::string text;
    EXPECT_EQ(pump->GetStatus(text), SerialError::kInvalidPort) << type;
  }
}

// The Fresenius pumps of a session share its base-station link, which the first one opens on
// the pump line; a pump keeps its own port closed.
TEST_F(PumpFactoryTest, FreseniusPumpsShareTheSessionsLinkOnThePumpLine) {
  std::unique_ptr<CFreseniusLink> link;
  construction.freseniusLink = &link;
  construction.port = 2;
  construction.parity = platform::kParityEven;
  construction.rtsCts = 1;
  construction.pumpId = 3;
  const std::unique_ptr<CPumpDriver> first =
      CreatePumpDriver(pump_type::kFreseniusDps, construction);
  ASSERT_NE(dynamic_cast<CFreseniusPump*>(first.get()), nullptr);
  ASSERT_NE(link, nullptr);
  const CFreseniusLink* made = link.get();
  EXPECT_EQ(first->GetPumpStatus(), PumpStatus::kNotInitialised);
  EXPECT_EQ(first->GetSession(), &session);
  EXPECT_FALSE(first->IsOpen());
  EXPECT_TRUE(link->IsOpen());
  EXPECT_EQ(link->GetPortNumber(), 2);
  const platform::LineSettings settings = lines.Line(2).LastSettings();
  EXPECT_EQ(settings.baud, 19200);
  EXPECT_EQ(settings.dataBits, 7);
  EXPECT_EQ(settings.stopBits, platform::kStopBitsOne);
  EXPECT_EQ(settings.parity, platform::kParityEven);
  EXPECT_TRUE(settings.rtsCts);

  construction.pumpId = 4;
  const std::unique_ptr<CPumpDriver> second =
      CreatePumpDriver(pump_type::kFreseniusDps, construction);
  ASSERT_NE(dynamic_cast<CFreseniusPump*>(second.get()), nullptr);
  EXPECT_EQ(link.get(), made);
  EXPECT_EQ(lines.CreatedCount(2), 1);
}

// A case configured for a real pump must never run on a simulated one: without the session's
// link no Fresenius pump is made, and the session refuses the start with this message.
TEST_F(PumpFactoryTest, FreseniusWithoutTheSessionsLinkGivesNoneAndIsNamed) {
  EXPECT_EQ(CreatePumpDriver(pump_type::kFreseniusDps, construction), nullptr);
  EXPECT_EQ(PumpDriverMissingText(pump_type::kFreseniusDps),
            "The pump type FreseniusDPS cannot be driven by this version of the program. Choose "
            "the pump type Simulation, or a version that drives this pump.");
}

}  // namespace
