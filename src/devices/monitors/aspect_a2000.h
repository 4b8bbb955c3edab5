// CAspectA2000: the Aspect A-2000 BIS monitor on its binary serial interface (57600 baud, no
// parity, 8 data bits, 1 stop bit). It supplies BIS, SEF, EMG, suppression ratio and SQI of
// channel 1, the measured effect the closed loop runs on, and writes every processed-variables
// message to the A-2000 data file (".asp"); the dump file (".aaa") holds its title only.
//
// Connecting: a warning the user acknowledges, the handshake (message 116, which the monitor
// must acknowledge; three attempts of up to three sends each, the user asked between attempts),
// then the revision check (revision requests until the monitor names serial-port revision 1.04,
// 1.06 or 1.07, at most 30 polls). Every wait ends when the session closes (kConnectStopped);
// a monitor that cannot be found or is not supported is reported and left unusable
// (kUnusable, status 42).
//
// Receiving: each CheckForData reads the port, drops what cannot begin a frame (status 39),
// and handles at most one whole frame: processed variables (53) become the monitor's values
// and a data line, a revision message (1102) sets the revision index and is answered with 115,
// ACKs and NACKs go into their lists, everything else of the table is consumed. A frame start
// whose rest never comes loses its first byte 1000 ms after the last byte arrived.
//
// Time-outs (CheckForData with its flag set): 15000 ms without a well-formed message, or no
// supported revision, raise status 41 and send a revision request every 1000 ms; 1000 ms
// without processed values raise status 38.
//
// Validity: values count only with a supported revision, after processed values arrived since
// connecting, while the port is open and the status is not 42, and for 15000 ms after the last
// processed values. BIS, SEF, suppression ratio and EMG also need SQI >= 15 %; an SQI of 15 or
// less raises status 37. A value outside its range (BIS 0-100, SEF 0-30 Hz, EMG 0-100 dB,
// percentages 0-100) is no value.
//
// Threads: Connect runs on the session-start thread; CheckForData and WriteDataLine on the
// session's worker thread (Connect also calls CheckForData while no worker runs). The getters,
// GetStatus and IsDataValid are safe from any thread (single atomic values).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "devices/monitors/aspect_a2000_protocol.h"
#include "devices/monitors/aspect_a2000_record.h"
#include "devices/monitors/eeg_monitor.h"

class CAspectA2000 final : public CEegMonitor {
 public:
  static constexpr long kBaud = 57600;
  static constexpr MonitorLogFiles kLogFiles = {".asp", ".aaa", a2000::kDataTitleFormat,
                                                a2000::kDumpTitleFormat};

  // Time-out rules.
  static constexpr std::uint32_t kNoMessage_ms = 15000;
  static constexpr std::uint32_t kNoData_ms = 1000;
  static constexpr std::uint32_t kRevisionRequestInterval_ms = 1000;
  // Pause after each byte written.
  static constexpr std::uint32_t kByteGap_ms = 4;

  // The handshake.
  static constexpr int kHandshakeAttempts = 3;
  static constexpr int kSendsPerAttempt = 3;
  static constexpr int kPollsPerSend = 40;
  static constexpr std::uint32_t kAcknowledgePoll_ms = 30;
  // An acknowledgement list keeps this many of the latest sequence ids; when nothing matched
  // for kListAge_ms, an unanswered question drops the oldest.
  static constexpr std::size_t kListKept = 9;
  static constexpr std::uint32_t kListAge_ms = 15000;

  // Values up to this SQI raise status 37.
  static constexpr float kLowSqi_percent = 15.0f;

  // The Aspect monitors' warning and search texts, as both monitors show them.
  static constexpr std::string_view kWarningText = kAspectWarningText;
  static constexpr std::string_view kCheckingText = kAspectCheckingText;
  static constexpr std::string_view kNotFoundProgressText =
      "A-2000 not found             \t\t\t\r\nPlease switch on the device & check connection.";
  // The progress mark of attempt 1 goes here; each later attempt adds one before it.
  static constexpr std::size_t kAttemptMarkFirst = 20;
  static constexpr std::string_view kRetryText =
      "Cannot get connected to your Aspect A-2000 device. Please check your monitor for being in "
      "BINARY mode, in the advanced setup menu. Another possibility is connection failure. The "
      "program will retry ";
  static constexpr std::string_view kRetryCountFormat = "%d more times.Press OK to retry.";
  static constexpr std::string_view kNotLocatedText =
      "Your Aspect A-2000 could not be located. Please check your connection. The program has "
      "to be restarted if you want to use your A-2000 monitor.";
  static constexpr std::string_view kNotSupportedText =
      "Your Aspect A-2000 Serial port revision is not supported. Please ask your supplier to "
      "upgrade to Serial port rev. 1.04,1.06 or 1.07. The program has to be restarted any way.";

  // The port starts closed; the session opens it with kBaud before Connect. `lines`, `ui` and
  // `clock` as for CMonitorDriver.
  CAspectA2000(platform::SerialLineProvider* lines, platform::UserInterface* ui,
               platform::Clock& clock);

  // kConnected (also at once, doing nothing, when the port is not open or the monitor was
  // connected before), kConnectStopped, or kUnusable after the user was told why.
  int Connect(SessionInterface& session) override;
  // kNewValues after processed variables, kNotSetUp on a closed port, kIncompleteFrame while a
  // frame waits for its rest, kNothingNew otherwise.
  std::uint16_t CheckForData(bool checkTimeouts, std::int32_t now) override;
  // The data line of the latest processed variables, when IsDataValid.
  void WriteDataLine(std::int32_t now) override;
  bool IsDataValid() const override;
  float GetEMG() const override;
  float GetSQI() const override;
  std::int16_t GetMonitorType() const override { return kAspectA2000; }

  // The sequence id of the last frame sent (the connecting or the worker thread only).
  std::uint16_t GetSequenceId() const { return sequenceId_; }

 private:
  // Received sequence ids of ACKs or NACKs, the latest kListKept of them.
  class SequenceIdList {
   public:
    void Add(std::uint16_t id);
    bool Remove(std::uint16_t id);
    void DropOldest();
    void Clear() { count_ = 0; }

   private:
    std::array<std::uint16_t, kListKept + 1> ids_{};
    std::size_t count_ = 0;
  };

  enum class Handshake { kAcknowledged, kFailed, kStopped };

  int ConnectDevice(SessionInterface& session);
  void PrepareConnection();
  int RunHandshake(SessionInterface& session);
  Handshake TransmitWithAcknowledgement(SessionInterface& session, std::size_t kindIndex);
  int CheckRevision(SessionInterface& session);

  bool TransmitCommand(std::size_t kindIndex, std::span<const std::uint8_t> payload = {});
  bool WriteFramePaced(std::span<const std::uint8_t> frame);
  // Was `id` answered in `list`? Shares one time stamp between both lists.
  bool WasListed(SequenceIdList& list, std::uint16_t id);

  std::uint16_t ReceiveOneFrame(std::uint32_t entry, std::int32_t now);
  void DropBytesBeforeFrameStart();
  std::uint16_t HandleFrame(std::span<const std::uint8_t> frame, std::int32_t now);
  std::uint16_t ProcessVariables(std::span<const std::uint8_t> payload, std::int32_t now);
  void HandleRevision(std::span<const std::uint8_t> payload);
  void RunTimeouts();
  std::int32_t SessionSecond(std::int32_t fallback) const;

  std::uint16_t sequenceId_ = 0xFFFF;
  std::array<std::uint16_t, a2000::kMessageKinds> messageSequences_{};
  SequenceIdList ackList_;
  SequenceIdList nackList_;
  std::uint32_t lastListMatchTime_ = 0;
  std::uint32_t lastRevisionRequestTime_ = 0;

  std::array<std::uint8_t, a2000::kProcessedVariablesBytes> latestVariables_{};
  std::array<std::uint8_t, a2000::kRevisionBytes> latestRevision_{};
  std::array<std::uint8_t, a2000::kAuxiliaryBytes> latestAuxiliary_{};
  std::atomic<float> emg_dB_{0.0f};
  std::atomic<bool> hasValues_{false};
};
