// DeviceMonitorFactory: the EEG monitors of the program's own drivers. The default monitor is
// an A-1000 with its port closed; a session's configuration asks, by the EEG device switch and
// the Aspect type, for an A-2000 (switch on, type A-2000), an A-1000 (switch on, other type) or
// the replay of a recorded A-2000 data file (switch off, type A-2000); switch off with another
// type keeps the default monitor.
//
// Threads: as MonitorFactory (construction only; the factory keeps no state).
#pragma once

#include <memory>

#include "session/monitor_factory.h"

class DeviceMonitorFactory final : public MonitorFactory {
 public:
  std::unique_ptr<CEegMonitor> CreateDefaultEegMonitor(platform::SerialLineProvider* lines,
                                                       platform::UserInterface* ui,
                                                       platform::Clock& clock) override;
  std::unique_ptr<CEegMonitor> CreateEegMonitor(const settings::DeviceConfiguration& devices,
                                                platform::SerialLineProvider* lines,
                                                platform::UserInterface* ui,
                                                platform::Clock& clock) override;
};
