#include "session/eeg_monitor_reading.h"

#include "devices/monitors/eeg_monitor.h"

EegReading ReadEegReading(const CEegMonitor* monitor) {
  EegReading reading;
  if (monitor == nullptr) {
    return reading;
  }
  reading.monitorType = monitor->GetMonitorType();
  reading.sqiOk = monitor->IsSQIOk();
  reading.dataValid = monitor->IsDataValid();
  reading.bis = monitor->GetBIS();
  reading.suppressionRatio_percent = monitor->GetSuppressionRatio();
  return reading;
}
