// EegReading: the EEG monitor as the closed-loop controller sees it in one second — type,
// signal quality, validity, BIS and suppression ratio — taken in one go from the monitor.
//
// Threads: ReadEegReading is safe from any thread (the monitor's getters are).
#pragma once

#include <cstdint>

class CEegMonitor;

struct EegReading {
  // CEegMonitor::GetMonitorType; kNoMonitor when the session has no EEG monitor.
  static constexpr std::int16_t kNoMonitor = 0;

  std::int16_t monitorType = kNoMonitor;
  // CEegMonitor::IsSQIOk: data valid and signal quality at least 15 %.
  bool sqiOk = false;
  // CMonitorDriver::IsDataValid.
  bool dataValid = false;
  // CEegMonitor::GetBIS and GetSuppressionRatio: -1 when not valid.
  float bis = -1.0f;
  float suppressionRatio_percent = -1.0f;
};

// The reading of `monitor`; a null monitor reads as no monitor with no valid data.
EegReading ReadEegReading(const CEegMonitor* monitor);
