#include "devices/monitors/anemon_monitor.h"

#include <algorithm>
#include <cstdio>

#include "devices/monitors/monitor_readings.h"
#include "devices/session_interface.h"
#include "platform/prompt_codes.h"
#include "platform/system_mode.h"

namespace {

constexpr unsigned kEventLengthShift = 32;

std::uint64_t PackEvent(const anemon::Event& event) {
  std::uint64_t packed = static_cast<std::uint64_t>(event.length) << kEventLengthShift;
  for (std::size_t i = 0; i < event.length; ++i) {
    packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(event.text[i])) << (8 * i);
  }
  return packed;
}

anemon::Event UnpackEvent(std::uint64_t packed) {
  anemon::Event event;
  event.length = std::min<std::size_t>((packed >> kEventLengthShift) & 0xFF, anemon::kEventLength);
  for (std::size_t i = 0; i < event.length; ++i) {
    event.text[i] = static_cast<char>((packed >> (8 * i)) & 0xFF);
  }
  return event;
}

}  // namespace

long CAnemonMonitor::BaudOfSpeedIndex(int speedIndex) {
  if (speedIndex < 0 || static_cast<std::size_t>(speedIndex) >= kBaudRates.size()) {
    return 0;
  }
  return kBaudRates[static_cast<std::size_t>(speedIndex)];
}

CAnemonMonitor::CAnemonMonitor(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                               platform::Clock& clock)
    : CMonitorDriver(lines, ui, clock) {}

int CAnemonMonitor::Connect(SessionInterface& session) {
  SetSession(session);
  if (!IsReadyToConnect()) {
    return kNotConnected;
  }
  if (session.SetUserString(PromptId::kMonitorConnectionWarning, kWarningText,
                            prompt_type::kMessageOk, true, true) == prompt_result::kStopped) {
    return kConnectStopped;
  }
  session.ReleaseUserString();
  if (OpenLogFiles(kLogFiles) == CDataFile::kOk) {
    DataFile().WriteLine(kColumnLine);
    DataFile().WriteLine(kUnitLine);
  }
  PurgeInput();
  PurgeOutput();
  ClearLineErrors();
  EmptyReceiveBuffer();
  discardingLongLine_ = false;
  StampAllTimes();
  SetMonitorStatus(MonitorStatus::kOk);
  return kConnected;
}

std::uint16_t CAnemonMonitor::CheckForData(bool checkTimeouts, std::int32_t) {
  if (GetMonitorStatus() == MonitorStatus::kSetupError || !IsOpen()) {
    return kNotSetUp;
  }
  std::uint16_t result = kNotSetUp;
  std::size_t worked = 0;
  while (worked < kWorkLimit) {
    ReceiveFromPort();
    const std::span<const std::uint8_t> held = HeldBytes();
    if (held.empty()) {
      break;
    }
    const std::size_t length = anemon::FindLine(held);
    if (length == 0) {
      if (!HandlePartialLine(held.size())) {
        break;
      }
      result = kFormatError;
      worked += held.size();
      continue;
    }
    const bool tailOfLongLine = discardingLongLine_;
    discardingLongLine_ = false;
    const anemon::LineResult line =
        tailOfLongLine ? anemon::LineResult{} : anemon::ParseLine(held.first(length - 1));
    ConsumeBytes(length);
    worked += length;
    if (!tailOfLongLine) {
      result = HandleLine(line);
      if (result == kNewValues) {
        break;
      }
    }
  }
  if (checkTimeouts) {
    RunTimeouts();
  }
  return result;
}

// A full buffer without a line feed holds a line longer than any reading: it goes with status
// 39, and true lets the caller go on. Otherwise the bytes wait for their line feed, unless the
// line has been quiet for kStuckLine_ms: then the monitor will not finish this line, and its
// bytes go (a fragment kept would join the next line).
bool CAnemonMonitor::HandlePartialLine(std::size_t held) {
  if (GetReceiveFreeCount() == 0) {
    ConsumeBytes(held);
    discardingLongLine_ = true;
    RaiseMonitorStatus(MonitorStatus::kReceiveError);
    return true;
  }
  if (HasElapsed(GetLastByteTime(), kStuckLine_ms)) {
    ConsumeBytes(held);
    discardingLongLine_ = false;
  }
  return false;
}

std::uint16_t CAnemonMonitor::HandleLine(const anemon::LineResult& line) {
  switch (line.verdict) {
    case anemon::LineVerdict::kAccepted:
      StoreReading(line.reading);
      return kNewValues;
    case anemon::LineVerdict::kTooHigh:
      RaiseMonitorStatus(MonitorStatus::kNoStringReceived);
      return kValueTooHigh;
    case anemon::LineVerdict::kTooLow:
      RaiseMonitorStatus(MonitorStatus::kNoStringReceived);
      return kValueTooLow;
    case anemon::LineVerdict::kFormatError:
      break;
  }
  RaiseMonitorStatus(MonitorStatus::kReceiveError);
  return kFormatError;
}

void CAnemonMonitor::StoreReading(const anemon::Reading& reading) {
  heartRate_per_min_.store(static_cast<float>(reading.heartRate_per_min));
  trend_.store(static_cast<float>(reading.trend));
  currentIndex_.store(static_cast<float>(reading.currentIndex));
  event_.store(PackEvent(reading.event));
  SetNewData(1);
  StampLastDataTime();
  StampLastValidMessageTime();
  SetMonitorStatus(MonitorStatus::kOk);
}

// The rule fires again after every further 15000 ms of silence.
void CAnemonMonitor::RunTimeouts() {
  if (HasElapsed(GetLastValidMessageTime(), kNoMessage_ms)) {
    RaiseMonitorStatus(MonitorStatus::kDeviceNotFound);
    StampLastValidMessageTime();
  }
}

void CAnemonMonitor::WriteDataLine(std::int32_t now) {
  if (!IsDataValid()) {
    return;
  }
  char numbers[96];
  const int length = std::snprintf(numbers, sizeof numbers, ",%5.2f,%5.2f,%5.2f,",
                                   static_cast<double>(GetHeartRate()),
                                   static_cast<double>(GetAnalgesiaIndexTrend()),
                                   static_cast<double>(GetCurrentAnalgesiaIndex()));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof numbers) {
    return;
  }
  std::string values(numbers, static_cast<std::size_t>(length));
  values.append(anemon::DataFileEvent(GetEvent()));
  values.push_back('\n');
  WriteValuesLine(now, values);
}

bool CAnemonMonitor::IsDataValid() const {
  return HasFreshConnectedData();
}

anemon::Event CAnemonMonitor::GetEvent() const {
  return UnpackEvent(event_.load());
}

bool TakeAnemonSample(std::uint32_t systemMode, CAnemonMonitor& anemon,
                      const MonitorReadings& recorded, MonitorReadings& sample) {
  if (system_mode::IsReplay(systemMode)) {
    sample.analgesiaIndex = recorded.analgesiaIndex;
    sample.analgesiaTrend = recorded.analgesiaTrend;
    return true;
  }
  if (!anemon.TakeNewData()) {
    sample.analgesiaIndex = 0.0f;
    sample.analgesiaTrend = 0.0f;
    return false;
  }
  sample.analgesiaIndex = anemon.GetCurrentAnalgesiaIndex();
  sample.analgesiaTrend = anemon.GetAnalgesiaIndexTrend();
  return true;
}

void ReadAnemonValues(std::uint32_t systemMode, const CAnemonMonitor& anemon,
                      const MonitorReadings& recorded, MonitorReadings& readings) {
  if (system_mode::IsReplay(systemMode)) {
    readings.analgesiaIndex = recorded.analgesiaIndex;
    readings.analgesiaTrend = recorded.analgesiaTrend;
    readings.heartRate_per_min = recorded.heartRate_per_min;
    return;
  }
  readings.analgesiaIndex = anemon.GetCurrentAnalgesiaIndex();
  readings.analgesiaTrend = anemon.GetAnalgesiaIndexTrend();
  readings.heartRate_per_min = anemon.GetHeartRate();
}
