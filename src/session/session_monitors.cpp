// The session's three monitors: the anaesthesia monitor, the EEG monitor and the
// analgesia-index monitor. No monitor driver is configured in this build, so every monitor
// behaves as one whose port stays closed: it connects to nothing, never has new values,
// writes no data line, and reports its values as absent (-1) on the session data line.
#include "session/peloran_doc.h"

namespace {

constexpr float kAbsentValue = -1.0f;

}  // namespace

int CPeloranDoc::ConnectMonitors() {
  return 0;
}

bool CPeloranDoc::CheckMonitorsForData(std::int32_t) {
  return false;
}

void CPeloranDoc::WriteMonitorDataLines(std::int32_t) {}

void CPeloranDoc::SampleMonitors(SampleRecord&) {}

void CPeloranDoc::FillMonitorLineValues(SessionLineValues& values) {
  values.sef = kAbsentValue;
  values.mef = kAbsentValue;
  values.bis = kAbsentValue;
  values.sqi = kAbsentValue;
  values.emg = kAbsentValue;
  values.anemonIndex = kAbsentValue;
  values.anemonTrend = kAbsentValue;
  values.heartRate = kAbsentValue;
  values.nibpSys = kAbsentValue;
  values.nibpMean = kAbsentValue;
  values.nibpDia = kAbsentValue;
  values.saturation = kAbsentValue;
  values.etCO2 = kAbsentValue;
}

std::int16_t CPeloranDoc::GetMonitorStatus(std::size_t, std::string& text) {
  text = CSerialPort::StatusText(SerialError::kInvalidPort);
  return SerialError::kInvalidPort;
}

void CPeloranDoc::ResetMonitors() {}
