// CDatexAS3: the driver of the Datex AS/3 anaesthesia monitor on its computer interface
// (19200 baud, even parity, 8 data bits, 1 stop bit).
//
// Once a second it asks the monitor for the displayed physiological values. Every record that
// arrives is checked (checksum, interface level 2 or 3, subrecords inside the record); from the
// physiological subrecord it keeps the heart rate, the NIBP, SpO2 and end-tidal CO2, and the
// whole subrecord goes into the data file at each store interval. A new NIBP reading is
// recognised when the monitor's measuring bit falls: only then is the new-data flag set, once
// per measurement, so that the session samples each blood pressure once.
//
// Status: 0 while the four groups (ECG, NIBP, SpO2, CO2) are valid, 33 while one is not, 39
// after a bad frame until the next good record, 40 when no well-formed record came for 15 s (the
// line is silent or carries nothing readable). The values are valid for 15 s after the last
// record in which all four groups were; after that the data line is not written and the getters
// read 0, as for a monitor that is not connected.
//
// Threads: Connect runs on the session-start thread (it waits for the user); Reset on the
// document's thread while no session thread runs. CheckForData and WriteDataLine belong to the
// session's worker thread, and so does TakeAnaesthesiaSample. The getters, IsDataValid, GetStatus
// and ReadAnaesthesiaValues are safe from any thread (every value is one atomic; the view reads
// them without a lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "devices/monitors/datex_as3_protocol.h"
#include "devices/monitors/monitor_driver.h"
#include "devices/monitors/monitor_readings.h"

// The blood pressure of the last finished NIBP measurement.
struct NibpValues {
  float systolic_mmHg = 0.0f;
  float diastolic_mmHg = 0.0f;
  float mean_mmHg = 0.0f;
};

class CDatexAS3 final : public CMonitorDriver {
 public:
  // Line settings of the monitor's computer interface.
  static constexpr long kBaud = 19200;
  static constexpr int kParity = 2;  // even
  static constexpr int kDataBits = 8;
  static constexpr int kStopBits = 0;  // one

  // CheckForData: nothing new was stored.
  static constexpr std::uint16_t kNothingStored = 0xFFFF;

  static constexpr std::uint32_t kRequestInterval_ms = 1000;
  // No well-formed record for this long: status 40.
  static constexpr std::uint32_t kSilence_ms = 15000;
  // The interface level before any record arrived.
  static constexpr int kNoLevel = 255;

  static constexpr std::string_view kWarningText =
      "WARNING, regarding DATEX AS-3 monitor: this is an experimental set-up. Since part of the "
      "decisions are made based upon ARTEFACT flags, the user should not change artefact flag "
      "settings. Since it is not possible to display detailed monitor errors and warningsyou "
      "should check monitor display for DETAILED information.";
  static constexpr std::string_view kRevisionText =
      "Your Datex AS-3 revision is not supported, or error in string. Please ask your supplier to "
      "upgrade to software interface version level";

  // Port closed, status 42, all values 0. `lines`, `ui` and `clock` as for CMonitorDriver.
  CDatexAS3(platform::SerialLineProvider* lines, platform::UserInterface* ui,
            platform::Clock& clock);

  // Shows the experimental set-up warning and waits for "Ok", opens the ".dtx" data file and
  // the ".ddd" dump file, purges the line and sends the first request. kConnected,
  // kConnectStopped (the session closed during the warning) or kNotConnected (port not open,
  // or connected already). There is no device search: a silent monitor is seen later, by its
  // data going invalid and the status 40.
  int Connect(SessionInterface& session) override;
  // Handles at most one well-formed record and, with `checkTimeouts`, sends the request when a
  // second has passed and runs the silence rule. kNewValues when a record brought valid ECG,
  // NIBP, SpO2 and CO2 groups; kNotSetUp when not connected or the port is closed; otherwise
  // kNothingStored.
  std::uint16_t CheckForData(bool checkTimeouts, std::int32_t now) override;
  // ",<now>" and the 108 columns of the latest physiological subrecord, when IsDataValid.
  void WriteDataLine(std::int32_t now) override;
  bool IsDataValid() const override;

  // Back to the state of construction, so that a new session start on the same document finds
  // a monitor to connect: port and files closed, status 42, all values 0, no new data. Only
  // while no session thread uses the monitor.
  void Reset();

  // The stored values while IsDataValid, else 0.
  float GetHeartRate() const;  // 1/min, from the ECG
  float GetNibpSystolic() const;
  float GetNibpDiastolic() const;
  float GetNibpMean() const;
  float GetSpO2() const;         // %
  float GetEndTidalCO2() const;  // %
  // The stored NIBP values as the last record left them (for the sampler, which takes them only
  // when the new-data flag says that a measurement has ended).
  NibpValues GetMeasuredNibp() const;
  bool IsNibpMeasuring() const { return nibpMeasuring_.load(); }
  // Of the last record received, refused ones included; kNoLevel before the first.
  int GetInterfaceLevel() const { return interfaceLevel_.load(); }

 private:
  // False when the session closed while the warning was shown.
  bool AcknowledgeWarning(SessionInterface& session);
  void OpenDataFiles();
  void SendRequest();
  std::uint16_t ReceiveRecord();
  std::size_t DiscardBeforeFrameStart();
  // A framed record that passed the checksum: false when it is refused (level, descriptors).
  bool AcceptRecord(std::span<const std::uint8_t> frame, std::uint16_t& result);
  void ShowRevisionText();
  std::uint16_t StoreVitalSigns();
  void TrackNibpMeasurement(bool measuring);
  float WhileValid(const std::atomic<float>& value) const;

  std::atomic<float> heartRate_{0.0f};
  std::atomic<float> nibpSystolic_{0.0f};
  std::atomic<float> nibpDiastolic_{0.0f};
  std::atomic<float> nibpMean_{0.0f};
  std::atomic<bool> nibpMeasuring_{false};
  std::atomic<float> spo2_{0.0f};
  std::atomic<float> endTidalCo2_{0.0f};
  datex_as3::RecordArea record_{};
  datex_as3::PhysiologicalSubrecord latest_{};
  std::atomic<int> interfaceLevel_{kNoLevel};
  std::uint32_t lastRequestTime_ = 0;
  // The revision text has been shown since the last record of a supported level.
  bool revisionTextShown_ = false;
};

// The NIBP part of a session sample. Real and Simulation modes: when the monitor's new-data
// flag is set (an NIBP measurement has ended) it is cleared and the measured values are copied;
// otherwise the three values are 0. Track and Calculation modes: the recorded values, and the
// monitor is left alone. True when the sample carries NIBP values.
bool TakeAnaesthesiaSample(std::uint32_t systemMode, CDatexAS3& monitor,
                           const MonitorReadings& recorded, MonitorReadings& sample);

// The anaesthesia-monitor part of the session data line and the view (heart rate, NIBP, SpO2,
// end-tidal CO2): the getters in Real and Simulation modes, the recorded values in Track and
// Calculation modes. The heart rate is the monitor's own; CombinedHeartRate adds the
// analgesia-index monitor's.
void ReadAnaesthesiaValues(std::uint32_t systemMode, const CDatexAS3& monitor,
                           const MonitorReadings& recorded, MonitorReadings& readings);
