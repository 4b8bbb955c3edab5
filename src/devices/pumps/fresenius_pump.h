// CFreseniusPump: one Fresenius syringe pump seated on a base station, driven through the
// session's CFreseniusLink at its address on the base (settings value PumpID). Its own serial
// port stays closed: every command is a frame the link sends.
//
// The serial skeleton (CSerialPumpDriver) keeps the device lock, the volume bookkeeping, the
// loss check, the rate rules, the pause and the syringe change; this class speaks the pump's
// commands (fresenius_protocol.h) and supplies its dialogs: the search at connection, the purge
// dialogs with the probe of the pump's highest rate, the supervision of the running rate every
// 2 s (rewritten when the pump strays from it by more than 1 %), the hand-over to the keypad
// for a pause, and the stop at destruction.
//
// An exchange queues the command, then waits for its reply at most kReplyTimeout_ms of session
// time; it ends at once when the link gives the command up (three sends without an ACK) and
// fails at once while the link is not connected to its base. Replies left over from an
// exchange that timed out are thrown away before the next command, so a late reply never
// answers a later question. An information reply 02 (not in remote mode) or 1E (not connected)
// takes the pump back before the command is repeated once.
//
// Bounds: a changing base restarts the reply wait at most kBaseChangeRewaits times; the stop
// at destruction asks at most kShutdownStopRounds times and gives up at once on a pump that
// answers neither the status read nor the stop.
//
// Threads: as CSerialPumpDriver. Every exchange runs under the device lock; the link raises
// the two signals from its receive thread. The link must outlive the pump.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/pumps/fresenius_link.h"
#include "devices/pumps/pump_search.h"
#include "devices/pumps/serial_pump_driver.h"
#include "platform/event.h"

class CFreseniusPump final : public CSerialPumpDriver, public CFreseniusLinkClient {
 public:
  // ConnectPump: no link, or the address is taken on the base — the base's own refusal of the
  // slot, so that one number means it wherever it is reported.
  static constexpr int kNoLink = CFreseniusLink::kSlotTaken;

  static constexpr std::uint32_t kReplyTimeout_ms = 6000;
  // How often a reply wait looks at the session clock and the link.
  static constexpr std::uint32_t kReplyWaitSlice_ms = 10;
  static constexpr int kBaseChangeRewaits = 2;
  // The running rate is compared with the pump's this often.
  static constexpr std::uint32_t kKeepInterval_ms = 2000;
  // A rate within this share of the one written counts as the same.
  static constexpr double kRateBand = 0.01;
  // Right after the first registration the link needs a moment to connect to its base.
  static constexpr std::uint32_t kBaseConnectWait_ms = 1000;
  static constexpr int kSearchAttempts = 5;
  static constexpr std::uint32_t kSearchRetryWait_ms = 2500;
  // While the purge waits for the pump's errors to be cleared it asks this often.
  static constexpr std::uint32_t kStatusRetryWait_ms = 1000;
  static constexpr int kShutdownStopRounds = 3;
  static constexpr float kHighestPurgeRate = 200.0f;
  // A reading below this share of the highest total so far is a loss of volume data.
  static constexpr double kLossShare = 0.7;

  // The connection texts that every pump shows alike.
  static constexpr std::string_view kSyringePrompt = pump_search::kPutNewSyringe;
  static constexpr std::string_view kInitialisingText = pump_search::kInitialising;
  static constexpr std::array<std::string_view, kSearchAttempts - 1> kSearchTexts = {
      "Pump not found |||          \r\nPlease switch on the pump, or check pump status for errors",
      "Pump not found ||||||         \r\nPlease switch on the pump or check pump status for "
      "errors.",
      "Pump not found |||||||||       \r\nPlease switch on the pump or check pump status for "
      "errors.",
      "Pump not found ||||||||||||     \r\nPlease switch on the pump or check pump status for "
      "errors.",
  };
  static constexpr std::string_view kNotFoundText =
      "Pump not found... Please check your connection with the base and re-try. Also check "
      "whetherselected device is present on the base.";
  static constexpr std::string_view kFoundText = "Pump found.";
  static constexpr std::string_view kPurgeDialogText =
      "Purge dialog: place syringe, seat syringe clamp andacknowledge syringe type on pump. When "
      "done, press OK button";
  static constexpr std::string_view kStatusErrorText =
      "Pump status error. Please check pump status for errors and solve displayed error... ";
  static constexpr std::string_view kRestartText = "Pump error. Please restart PELORAN.";

  // Pump `address` (0..7) on `link` (not owned; may be null: the pump then reports status 73
  // and refuses to connect). Status 73 until ConnectPump.
  CFreseniusPump(platform::UserInterface* ui, SessionInterface* session, CPkModel* model,
                 int address, CFreseniusLink* link);
  // Stops the pump and hands it back to its keypad (bounded), then leaves the link.
  ~CFreseniusPump() override;

  // Without a link status 73; otherwise the link's status first (serial error, then the link
  // state), then "No response" while the pump leaves its commands unanswered, then the pump
  // error, the pump status, "OK".
  std::int16_t GetStatus(std::string& text) override;
  // Registers with the link, the connection dialogs, the search, remote mode, the purge:
  // kDone, kAborted, kNotFound, or kNoLink (no link, or the address is taken).
  int ConnectPump(SessionInterface& session, CPkModel& model) override;

  // The link's signals.
  platform::Event& BaseChangedSignal() override { return baseChanged_; }
  platform::Event& MessageArrivedSignal() override { return messageArrived_; }
  SessionInterface* TraceSession() const override { return GetSession(); }

  int GetAddress() const { return address_; }
  bool IsRegistered() const { return registered_.load(); }
  // The status byte of the last status reply.
  int GetStatusByte() const { return statusByte_.load(); }

 protected:
  bool ReadDeviceTotal(double& total_ml) override;
  bool IsVolumeDataLost(double reading_ml) const override;
  double ReportedVolumeAfterRead(double reading_ml) const override;
  void WriteDeviceRate(double rate_ml_h) override;
  void InternalWritePumpRateIfDifferent(double rate_ml_h) override;
  void KeepPumping_() override;
  void ZeroDeviceTotal() override;
  bool StopDevice() override;
  bool StopRuleHolds() const override;
  int RunPurgeDialogs() override;
  bool CanPurge() const override { return registered_.load(); }
  void ReleaseDeviceForPause() override;
  void RetakeDeviceAfterPause() override;

 private:
  // Exchanges.
  std::string PumpExchange(int index, double rate_ml_h = 0.0);
  std::string PumpCommand(int index, double rate_ml_h = 0.0);
  bool SendPumpCommand(int index) { return !PumpCommand(index).empty(); }
  bool WaitForReply(std::int32_t id, int index, std::string& reply);
  bool TakeReply(int index, std::string& reply);
  void DiscardUnreadReplies();

  // Readings.
  bool ReadStatus();
  bool ApplyStatus(std::string_view reply);
  double InternalGetRate();
  double InternalGetSetRate();

  // Connection and its dialogs.
  int RunConnection();
  int SearchPump();
  void InternalConnectPump();
  void DisconnectPump_();
  int WaitForClearedPump();
  void ProbeMaxRate();
  void ResetPumpState();

  void Trace(std::string_view operation);
  std::uint32_t NowMs() const;
  bool SessionRuns() const;

  CFreseniusLink* const link_;
  const int address_;
  std::atomic<bool> registered_{false};
  std::atomic<int> statusByte_{0};
  // The last command queued for the pump got no reply.
  std::atomic<bool> unanswered_{false};
  std::uint32_t lastKeep_ms_ = 0;
  platform::Event baseChanged_{false, false};
  platform::Event messageArrived_{false, false};
};
