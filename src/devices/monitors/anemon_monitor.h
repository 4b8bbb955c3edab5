// CAnemonMonitor: the analgesia-index monitor driver for the ANEMON-I, which sends one text line
// per reading (anemon_protocol.h). It keeps the current analgesia index, its trend, the heart
// rate and a four-character event text for the session's data line, samples and view; no
// control decision uses them. It never transmits. The session holds one from its creation,
// with its port closed until a session configures it; closed, it reports serial status 13 and
// its values read 0.
//
// Receiving works through every complete line the port has delivered, up to the first one it
// accepts: a malformed line (too short, no CR, not four TABs, a NUL byte) raises status 39, a
// value out of range status 40, and the next line is examined in the same call. A partial line
// waits for its line feed; after 7000 ms without new bytes it is dropped. A line that fills the
// whole receive buffer without a line feed is dropped with status 39, and so is its tail, up to
// and including the line feed that ends it, so that no fragment of it is ever read as a reading.
// No well-formed line for 15000 ms: status 41 (again every 15000 ms of silence), and the data
// turn invalid once the last accepted line is older than 15000 ms.
//
// Threads: Connect runs on the session-start thread; CheckForData and WriteDataLine belong to
// the session's worker thread. The getters, GetStatus and IsDataValid are safe from any thread
// (single atomic values).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/monitors/anemon_protocol.h"
#include "devices/monitors/monitor_driver.h"

struct MonitorReadings;

class CAnemonMonitor final : public CMonitorDriver {
 public:
  static constexpr MonitorLogFiles kLogFiles = {".anm", ".mmm",
                                                "PELORAN application Anemon data file. %s \n",
                                                "PELORAN application Anemon dump data file. %s \n"};
  static constexpr std::string_view kColumnLine =
      ",Time,HR,AnalgesiaIndexTrend,CurrentAnalgesiaIndex,Event\n";
  static constexpr std::string_view kUnitLine = ",Seconds,1/min,,\n";
  static constexpr std::string_view kWarningText =
      "WARNING, regarding ANEMON I monitor: the acquired data areonly available for logging "
      "purpose and data acquisition. No check is made on the serial connections quality or "
      "incoming string validity.Since it is not possible to display detailed monitor errors and "
      "warningsyou should check monitor display for DETAILED information.";

  // Baud rates of the configured speed index 0..4.
  static constexpr std::array<long, 5> kBaudRates = {9600, 19200, 38400, 57600, 115200};

  // CheckForData: the last line examined was malformed / held a value above / below its range.
  static constexpr std::uint16_t kFormatError = 0xFFFE;
  static constexpr std::uint16_t kValueTooHigh = 0xFFF3;
  static constexpr std::uint16_t kValueTooLow = 0xFFF4;

  // A partial line loses its bytes after this long without new bytes.
  static constexpr std::uint32_t kStuckLine_ms = 7000;
  // No well-formed line for this long: status 41.
  static constexpr std::uint32_t kNoMessage_ms = 15000;

  // The baud rate of a configured speed index; 0 (which no port accepts) outside 0..4.
  static long BaudOfSpeedIndex(int speedIndex);

  // Port closed, status 42, every value 0, no event. `lines`, `ui` and `clock` as for
  // CMonitorDriver.
  CAnemonMonitor(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                 platform::Clock& clock);

  // kConnected; kConnectStopped when the session was closed during the warning; kNotConnected
  // when the port is not open or the driver was connected already.
  int Connect(SessionInterface& session) override;
  // kNewValues after an accepted line; kNotSetUp when the status is 42, the port is closed or
  // no line was examined; otherwise the code of the last line examined. The session time is
  // not used.
  std::uint16_t CheckForData(bool checkTimeouts, std::int32_t now) override;
  // Heart rate, trend, current index and event, when IsDataValid.
  void WriteDataLine(std::int32_t now) override;
  // Connected (status not 42), port open, a line accepted within the last 15000 ms.
  bool IsDataValid() const override;

  float GetHeartRate() const { return heartRate_per_min_.load(); }
  float GetAnalgesiaIndexTrend() const { return trend_.load(); }
  float GetCurrentAnalgesiaIndex() const { return currentIndex_.load(); }
  anemon::Event GetEvent() const;

 private:
  static constexpr std::size_t kWorkLimit = 2 * kReceiveBufferSize;

  // Handles a line that has no line feed yet; false when the call should end.
  bool HandlePartialLine(std::size_t held);
  std::uint16_t HandleLine(const anemon::LineResult& line);
  void StoreReading(const anemon::Reading& reading);
  void RunTimeouts();

  std::atomic<float> heartRate_per_min_{0.0f};
  std::atomic<float> trend_{0.0f};
  std::atomic<float> currentIndex_{0.0f};
  // The event's characters in bytes 0..3 and its length in byte 4.
  std::atomic<std::uint64_t> event_{0};
  // The receive buffer was filled by a line without an end: what follows up to its line feed
  // belongs to it.
  bool discardingLongLine_ = false;
};

// The analgesia-index part of a sample (current index and trend). Real and Simulation modes:
// when the monitor's new-data flag is set it is cleared and its values are copied; otherwise
// both are 0. Track and Calculation modes: the recorded values, and the monitor is left alone.
// True when the sample carries values.
bool TakeAnemonSample(std::uint32_t systemMode, CAnemonMonitor& anemon,
                      const MonitorReadings& recorded, MonitorReadings& sample);

// The analgesia-index part of the session data line and the view: current index, trend and
// the monitor's own heart rate (the session line shows it where the anaesthesia monitor's is
// exactly 0, CombinedHeartRate). Track and Calculation modes: the recorded values.
void ReadAnemonValues(std::uint32_t systemMode, const CAnemonMonitor& anemon,
                      const MonitorReadings& recorded, MonitorReadings& readings);
