// A small EEG monitor for the tests of the monitor base classes. It only supplies a protocol:
// frames "<bis,sef,ratio,sqi,aux>" in plain text, where aux is MEF for an A-1000 type and EMG
// for the others. Everything else (receive loop, status, time-outs, validity, log files, the
// new-data flag) is the base classes' own.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "devices/monitors/eeg_monitor.h"
#include "devices/session_interface.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace testing_support {

inline constexpr MonitorLogFiles kTestLogFiles = {
    ".tst", ".ttt", "PELORAN application test data file. %s .\n",
    "PELORAN application test dump data file. %s .\n"};
inline constexpr std::string_view kTestColumnLine = ",Time,BIS,SEF,Ratio,SQI,Aux\n";

class CTestEegMonitor final : public CEegMonitor {
 public:
  static constexpr std::size_t kLongestFrame = 64;
  static constexpr MonitorTimeoutRules kTimeouts = {15000, 1000};

  CTestEegMonitor(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                  platform::Clock& clock, std::int16_t type = kAspectA2000)
      : CEegMonitor(lines, ui, clock), type_(type) {}

  int Connect(SessionInterface& session) override {
    SetSession(session);
    if (!IsReadyToConnect()) {
      return kNotConnected;
    }
    logFilesResult = OpenLogFiles(kTestLogFiles);
    DataFile().WriteLine(kTestColumnLine);
    EmptyReceiveBuffer();
    StampAllTimes();
    SetRevisionIndex(0);
    RevisionKnownEvent().Set();
    SetMonitorStatus(MonitorStatus::kOk);
    return kConnected;
  }

  std::uint16_t CheckForData(bool checkTimeouts, std::int32_t) override {
    const std::uint16_t result = ReceiveFrames(
        ScanFrame, [this](std::span<const std::uint8_t> frame) { return HandleFrame(frame); });
    if (checkTimeouts && result != kNotSetUp) {
      RunTimeoutRules(kTimeouts);
    }
    return result;
  }

  void WriteDataLine(std::int32_t now) override {
    const EegValues values = StoredEegValues();
    char text[80];
    std::snprintf(text, sizeof text, ",%5.2f,%5.2f,%5.2f,%5.2f,%5.2f\n", values.bis, values.sef_Hz,
                  values.suppressionRatio_percent, values.sqi_percent, aux_.load());
    WriteValuesLine(now, text);
  }

  bool IsDataValid() const override { return HasFreshConnectedData(); }
  std::int16_t GetMonitorType() const override { return type_; }
  float GetMEF() const override {
    return type_ == kAspectA1000 ? GatedByValidity(aux_.load()) : CEegMonitor::GetMEF();
  }
  float GetEMG() const override {
    return type_ == kAspectA1000 ? CEegMonitor::GetEMG() : GatedBySqi(aux_.load());
  }

  // What the tests look at beyond the public interface.
  int logFilesResult = CDataFile::kNoFile;
  std::size_t HeldCount() const { return HeldBytes().size(); }

  // A frame is well formed when it holds its five numbers. A '{' stands for the header of a
  // frame that announces more bytes than any buffer holds: it always waits for more.
  static FrameScan ScanFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.front() == '{') {
      return FrameScan::NeedMore();
    }
    if (bytes.front() != '<') {
      return FrameScan::Invalid();
    }
    for (std::size_t i = 1; i < bytes.size() && i < kLongestFrame; ++i) {
      if (bytes[i] == '>') {
        Parsed parsed;
        return Parse(bytes.first(i + 1), parsed) ? FrameScan::Frame(i + 1) : FrameScan::Invalid();
      }
      if (bytes[i] == '<') {
        return FrameScan::Invalid();
      }
    }
    return bytes.size() < kLongestFrame ? FrameScan::NeedMore() : FrameScan::Invalid();
  }

 private:
  struct Parsed {
    EegValues values;
    float aux = 0.0f;
  };

  static bool Parse(std::span<const std::uint8_t> frame, Parsed& parsed) {
    const std::string text(frame.begin() + 1, frame.end() - 1);
    return std::sscanf(text.c_str(), "%f,%f,%f,%f,%f", &parsed.values.bis, &parsed.values.sef_Hz,
                       &parsed.values.suppressionRatio_percent, &parsed.values.sqi_percent,
                       &parsed.aux) == 5;
  }

  std::uint16_t HandleFrame(std::span<const std::uint8_t> frame) {
    Parsed parsed;
    Parse(frame, parsed);
    if (parsed.values.sqi_percent < kMinimumSqi_percent) {
      RaiseMonitorStatus(MonitorStatus::kLowSignalQuality);
    }
    StoreEegValues(parsed.values);
    aux_.store(parsed.aux);
    SetNewData(1);
    StampLastDataTime();
    return kNewValues;
  }

  const std::int16_t type_;
  std::atomic<float> aux_{0.0f};
};

// A test monitor on port 1 of a fake line, with its session and a folder for its log files.
// The session's clock starts at tick `startTick`.
struct MonitorBench {
  static constexpr int kPort = 1;

  explicit MonitorBench(std::uint32_t startTick = 0,
                        std::int16_t type = CEegMonitor::kAspectA2000) {
    session.Clock().Advance(startTick);
    monitor = std::make_unique<CTestEegMonitor>(&lines, &session.Ui(), session.Clock(), type);
    monitor->SetBaseFileName(dir.File("case"));
  }

  int OpenAndConnect() {
    monitor->OpenPortByNumber(kPort, 57600, 0, 8, 0, 0);
    return monitor->Connect(session);
  }
  void Receive(std::string_view bytes) { lines.Line(kPort).QueueInput(bytes); }
  std::uint16_t Poll() { return monitor->CheckForData(true, session.GetRelativeTime()); }
  void Advance(std::uint32_t ms) { session.Clock().Advance(ms); }
  std::string DataFileBytes() const { return ReadFileBytes(dir.File("case.tst")); }
  std::string DumpFileBytes() const { return ReadFileBytes(dir.File("case.ttt")); }

  TempDir dir;
  FakeSession session;
  platform::FakeSerialLineProvider lines;
  std::unique_ptr<CTestEegMonitor> monitor;
};

}  // namespace testing_support
