// CAspectA1000: the EEG monitor driver for an Aspect A-1000 whose host streams processed-
// variable frames (aspect_a1000_protocol.h) at 19200 baud, no parity, 8 data bits, 1 stop bit.
// It never transmits. It supplies BIS, SEF, MEF and the suppression ratio, each the mean of the
// two bipolar channel sums when both are free of artefacts, and keeps the latest artefact words
// and 150 values of a frame for its data file. It has no signal-quality measure: SQI reads 100,
// so the SQI gates always pass. The session keeps one with a closed port as its default EEG
// monitor.
//
// Connect shows the Aspect warning and the "Checking" text, opens the ".asp" and ".aaa" files
// and polls until a processed frame of a supported host revision (2.51 or 3.12) has arrived.
// A silent monitor keeps it polling until the session is closed (-14). A monitor that can never
// serve — it sends a settings frame (its raw-EEG port settings do not allow closed loop), or
// a host revision this driver does not know — is reported in a message box, goes to status 42
// for the rest of the program run, and Connect returns -17 at once instead of polling on.
//
// A settings frame during a running session also ends the monitor (status 42); it is told
// through the session's prompt area and the error file rather than a message box, which would
// hold the session's worker loop, and with it the infusion, until someone answered it. A frame
// of an unknown revision in a running session is skipped.
//
// Threads: Connect runs on the session-start thread; CheckForData and WriteDataLine belong to
// the session's worker thread (Connect calls CheckForData itself before the worker runs). The
// getters, GetStatus and IsDataValid are safe from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/monitors/aspect_a1000_protocol.h"
#include "devices/monitors/eeg_monitor.h"

class CAspectA1000 final : public CEegMonitor {
 public:
  static constexpr MonitorLogFiles kLogFiles = {".asp", ".aaa",
                                                "PELORAN application A1000 data file. %s .\n",
                                                "PELORAN application A1000 dump data file. %s .\n"};
  // Line settings the session opens the port with (the handshake is configured).
  static constexpr long kBaud = 19200;

  // CheckForData: the monitor sent a settings frame, or an unsupported revision while the
  // session starts; the driver is now unusable (status 42).
  static constexpr std::uint16_t kUnusableFrame = 0xFFEF;

  // No well-formed frame for this long: status 41.
  static constexpr std::uint32_t kNoMessage_ms = 15000;
  // Connect looks for the first frame this often.
  static constexpr std::uint32_t kConnectPoll_ms = 10;
  // A combined value outside 0..limit (or not a number) makes the frame give no values.
  static constexpr float kHighestIndex = 100.0f;
  static constexpr float kHighestPercent = 100.0f;
  static constexpr float kHighestFrequency_Hz = 128.0f;

  // The Aspect monitors' warning and search texts, as both monitors show them.
  static constexpr std::string_view kWarningText = kAspectWarningText;
  static constexpr std::string_view kCheckingText = kAspectCheckingText;
  static constexpr std::string_view kUnsupportedRevisionMessage =
      "Your Aspect A-1000 Host revision or DSC is not supported or your DSC is not connected. "
      "Please check your DSC connection, or ask your supplier to upgrade to HRN v. 2.51 or 3.12, "
      "DSC v. 3. The program has to be restarted any way.";
  static constexpr std::string_view kSettingsFrameMessage =
      "Your Aspect A-1000 settings don't allow closed-loop operation. Please set raw EEG-port "
      "parameters to 128 samples/s and restart this program.";

  // Port closed, status 42, MEF 0. `lines`, `ui` and `clock` as for CMonitorDriver; `ui` also
  // shows the set-up messages.
  CAspectA1000(platform::SerialLineProvider* lines, platform::UserInterface* ui,
               platform::Clock& clock);

  // kConnected once a supported frame arrived; kConnectStopped when the session was closed
  // during a prompt or the wait; kUnusable after a settings frame or an unsupported revision;
  // kNotConnected when the port is not open or the driver was connected already.
  int Connect(SessionInterface& session) override;
  // kNewValues after a frame that gave values, kUnusableFrame (above), kNotSetUp otherwise
  // (also when the status is 42 or the port is closed). The session time is not used.
  std::uint16_t CheckForData(bool checkTimeouts, std::int32_t now) override;
  // The latest artefact words and 150 values, when IsDataValid and the revision is known.
  void WriteDataLine(std::int32_t now) override;
  // Connected (status not 42), port open, values stored within the last 15000 ms.
  bool IsDataValid() const override;
  // The last stored MEF, without any gate (0 until a frame gave one).
  float GetMEF() const override { return mef_Hz_.load(); }
  std::int16_t GetMonitorType() const override { return kAspectA1000; }

  // The three column lines of the data file for a revision (each ends with a line feed).
  static std::string ChannelHeaderLine();
  static std::string NameHeaderLine(std::int16_t revisionIndex);
  static std::string UnitHeaderLine(std::int16_t revisionIndex);

 private:
  // HandleFrame: a frame to be skipped as if it were no frame.
  static constexpr std::uint16_t kFrameRefused = 0xFFFE;
  static constexpr std::size_t kWorkLimit = 2 * kReceiveBufferSize;

  int ShowConnectionPrompts(SessionInterface& session);
  void PrepareLine();
  int WaitForKnownRevision(SessionInterface& session);
  void WriteFileHead();

  bool DiscardBeforeSync();
  std::uint16_t HandleFrame(std::span<const std::uint8_t> frame, std::uint32_t entry);
  bool StoreFrameValues(const aspect_a1000::ProcessedFrame& frame, std::int16_t revisionIndex);
  void ReportUnusable(std::string_view message);

  platform::UserInterface* const ui_;
  std::atomic<float> mef_Hz_{0.0f};
  std::array<std::uint32_t, aspect_a1000::kChannelCount> artefacts_{};
  std::array<float, aspect_a1000::kValueCount> values_{};
};
