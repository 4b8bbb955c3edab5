#include "session/device_monitor_factory.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/recording_user_interface.h"
#include "platform/virtual_clock.h"
#include "testing/fake_serial_line.h"

namespace {

struct EegChoice {
  bool deviceSwitch;
  std::int32_t type;
  std::int16_t created;  // 0: none, the default stays
};

class DeviceMonitorFactoryTest : public ::testing::TestWithParam<EegChoice> {
 protected:
  platform::VirtualClock clock{1'700'000'000};
  platform::RecordingUserInterface ui;
  platform::FakeSerialLineProvider lines;
  DeviceMonitorFactory factory;
};

TEST_F(DeviceMonitorFactoryTest, DefaultIsAnA1000WithItsPortClosed) {
  const std::unique_ptr<CEegMonitor> eeg = factory.CreateDefaultEegMonitor(&lines, &ui, clock);
  ASSERT_NE(eeg, nullptr);
  EXPECT_EQ(eeg->GetMonitorType(), CEegMonitor::kAspectA1000);
  std::string text;
  EXPECT_EQ(eeg->GetStatus(text), SerialError::kInvalidPort);
  EXPECT_FALSE(eeg->IsDataValid());
}

TEST_P(DeviceMonitorFactoryTest, ConfigurationChoosesTheMonitor) {
  settings::DeviceConfiguration devices;
  devices.eegDeviceSwitch = GetParam().deviceSwitch;
  devices.eegType = GetParam().type;
  const std::unique_ptr<CEegMonitor> eeg = factory.CreateEegMonitor(devices, &lines, &ui, clock);
  if (GetParam().created == 0) {
    EXPECT_EQ(eeg, nullptr);
    return;
  }
  ASSERT_NE(eeg, nullptr);
  EXPECT_EQ(eeg->GetMonitorType(), GetParam().created);
  EXPECT_FALSE(eeg->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    SwitchAndType, DeviceMonitorFactoryTest,
    ::testing::Values(
        EegChoice{true, settings::device_codes::kEegAspectA2000, CEegMonitor::kAspectA2000},
        EegChoice{true, settings::device_codes::kEegAspectA1000, CEegMonitor::kAspectA1000},
        EegChoice{false, settings::device_codes::kEegAspectA2000, CEegMonitor::kAspectA2000File},
        EegChoice{false, settings::device_codes::kEegAspectA1000, 0}));

}  // namespace
