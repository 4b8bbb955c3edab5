#include "devices/monitors/eeg_monitor.h"

CEegMonitor::CEegMonitor(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                         platform::Clock& clock)
    : CMonitorDriver(lines, ui, clock) {}

float CEegMonitor::GetSEF() const {
  return GatedBySqi(sef_Hz_.load());
}

float CEegMonitor::GetBIS() const {
  return GatedBySqi(bis_.load());
}

float CEegMonitor::GetMEF() const {
  return kNoValue;
}

float CEegMonitor::GetEMG() const {
  return kNoValue;
}

float CEegMonitor::GetSQI() const {
  return 100.0f;
}

void CEegMonitor::SetBisOffset(float) {}

float CEegMonitor::GetBisOffset() const {
  return 0.0f;
}

float CEegMonitor::GetSuppressionRatio() const {
  return GatedBySqi(suppressionRatio_percent_.load());
}

bool CEegMonitor::IsSQIOk() const {
  return sqi_percent_.load() >= kMinimumSqi_percent && IsDataValid();
}

void CEegMonitor::StoreEegValues(const EegValues& values) {
  bis_.store(values.bis);
  sef_Hz_.store(values.sef_Hz);
  suppressionRatio_percent_.store(values.suppressionRatio_percent);
  sqi_percent_.store(values.sqi_percent);
}

void CEegMonitor::TakeNewReading(const EegValues& values, float lowSqi_percent) {
  StoreEegValues(values);
  if (values.sqi_percent > lowSqi_percent) {
    EndMonitorCondition(MonitorStatus::kLowSignalQuality);
  } else {
    RaiseMonitorStatus(MonitorStatus::kLowSignalQuality);
  }
  SetNewData(1);
  StampLastDataTime();
}

EegValues CEegMonitor::StoredEegValues() const {
  return EegValues{bis_.load(), sef_Hz_.load(), suppressionRatio_percent_.load(),
                   sqi_percent_.load()};
}

float CEegMonitor::GatedBySqi(float value) const {
  return IsSQIOk() ? value : kNoValue;
}

float CEegMonitor::GatedByValidity(float value) const {
  return IsDataValid() ? value : kNoValue;
}
