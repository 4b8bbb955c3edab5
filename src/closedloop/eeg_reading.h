// EegReading: the EEG monitor as the closed-loop controller sees it in one second — type,
// signal quality, validity, BIS and suppression ratio — taken in one go from the monitor.
//
// Threads: a plain value; the session fills it from its monitor (ReadEegReading).
#pragma once

#include <cstdint>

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
