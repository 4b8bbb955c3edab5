// The seam through which a session document gets its EEG monitor drivers: the default monitor
// it holds from its creation, and the one a session's configuration asks for (an A-2000 or an
// A-1000 on a serial port, or the replay of a recorded A-2000 file). The program passes the
// factory of its drivers; tests pass monitors of their own. A document without a factory has
// no EEG monitor: it behaves as one whose port stays closed.
//
// Threads: CreateDefaultEegMonitor is called on the user-interface thread while the document
// is built or reset, CreateEegMonitor on the session-start thread; both only construct.
#pragma once

#include <memory>

#include "devices/monitors/eeg_monitor.h"
#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/user_interface.h"
#include "settings/session_configuration.h"

class MonitorFactory {
 public:
  virtual ~MonitorFactory() = default;

  // The monitor the document holds until a session configures another: an A-1000 with its
  // port closed. May be null.
  virtual std::unique_ptr<CEegMonitor> CreateDefaultEegMonitor(platform::SerialLineProvider* lines,
                                                               platform::UserInterface* ui,
                                                               platform::Clock& clock) = 0;
  // A new, unconnected monitor with its port closed for the configured EEG device switch and
  // Aspect type; null keeps the default monitor.
  virtual std::unique_ptr<CEegMonitor> CreateEegMonitor(
      const settings::DeviceConfiguration& devices, platform::SerialLineProvider* lines,
      platform::UserInterface* ui, platform::Clock& clock) = 0;
};
