#include "session/device_monitor_factory.h"

#include "devices/monitors/aspect_a1000.h"
#include "devices/monitors/aspect_a2000.h"
#include "devices/monitors/aspect_a2000_file.h"

std::unique_ptr<CEegMonitor> DeviceMonitorFactory::CreateDefaultEegMonitor(
    platform::SerialLineProvider* lines, platform::UserInterface* ui, platform::Clock& clock) {
  return std::make_unique<CAspectA1000>(lines, ui, clock);
}

std::unique_ptr<CEegMonitor> DeviceMonitorFactory::CreateEegMonitor(
    const settings::DeviceConfiguration& devices, platform::SerialLineProvider* lines,
    platform::UserInterface* ui, platform::Clock& clock) {
  const bool a2000 = devices.eegType == settings::device_codes::kEegAspectA2000;
  if (devices.eegDeviceSwitch) {
    if (a2000) {
      return std::make_unique<CAspectA2000>(lines, ui, clock);
    }
    return std::make_unique<CAspectA1000>(lines, ui, clock);
  }
  if (a2000) {
    return std::make_unique<CAspectA2000File>(ui, clock);
  }
  return nullptr;
}
