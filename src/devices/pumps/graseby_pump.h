// CGrasebyPump: a Graseby 3400 syringe pump on its serial computer interface.
//
// The serial skeleton (CSerialPumpDriver) keeps the device lock, the volume bookkeeping, the
// loss check, the rate rules, the pause and the syringe change; this class speaks the pump's
// protocol (graseby_protocol.h) and supplies its dialogs: the search at connection, the check
// of the pump, the purge dialogs with the probe of the pump's highest rate, the supervision of
// the running rate and the stop at destruction.
//
// A pump that stops answering shows "No response" from its first unanswered try (3 s); after
// one command's three tries each command is tried once, supervision asks at most every
// kSilentProbeInterval_ms, and no follow-up command is sent after one that got no answer, so a
// dead pump holds the driver's line (never the control thread, see CSerialPumpDriver) for one
// reply time-out now and then instead of many in a row, and a reading or a new rate waits
// behind it that much at most. The first valid reply ends that.
//
// Threads: as CSerialPumpDriver. Every exchange runs under the device lock; the fields below
// belong to whichever thread holds it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/pumps/graseby_protocol.h"
#include "devices/pumps/serial_pump_driver.h"

class CGrasebyPump final : public CSerialPumpDriver {
 public:
  static constexpr long kBaudRate = 9600;
  static constexpr int kDataBits = 8;

  // A reply must be complete this long after the command was written.
  static constexpr std::uint32_t kReplyTimeout_ms = 3000;
  // At destruction a pump gets this long per command: a dead pump must not hold up the close.
  static constexpr std::uint32_t kShutdownReplyTimeout_ms = 1000;
  // How long the receiver sleeps when no byte is waiting.
  static constexpr std::uint32_t kIdleReadSleep_ms = 10;
  static constexpr int kCommandAttempts = 3;
  static constexpr int kSearchAttempts = 5;
  static constexpr int kStopRepeats = 5;
  // The running rate is confirmed this often.
  static constexpr std::uint32_t kCheckInterval_ms = 1000;
  // A pump that has stopped answering is asked this often by the supervision.
  static constexpr std::uint32_t kSilentProbeInterval_ms = 5000;
  // The check and the start of the purge wait for the user to set the pump right; rounds are
  // this far apart, and the wait ends when the pump has not answered for kSettleSilence_ms or
  // after kSettleGiveUp_ms in all.
  static constexpr std::uint32_t kSettleRetry_ms = 500;
  static constexpr std::uint32_t kSettleSilence_ms = 30000;
  static constexpr std::uint32_t kSettleGiveUp_ms = 600000;
  // After the purge, supervision rounds that may still find the pump infusing.
  static constexpr int kFinalStopRounds = 5;

  // Rates of the connection and the purge, ml/h.
  static constexpr double kSeatingRate = 0.1;
  static constexpr float kHighestPurgeRate = 200.0f;

  static constexpr std::string_view kSyringePrompt =
      "Put new syringe in the pump. When necessary, turn the pump on and/or acknowledge the "
      "selected syringe on the pump. Afterwards, press OK. ";
  static constexpr std::string_view kInitialisingText = "Initialising pump.";
  static constexpr std::array<std::string_view, kSearchAttempts - 1> kSearchTexts = {
      "Pump not found |||           \r\nPlease turn the pump on and check connection.",
      "Pump not found ||||||         \r\nPlease turn the pump on and check connection.",
      "Pump not found |||||||||       \r\nPlease turn the pump on and check connection.",
      "Pump not found ||||||||||||     \r\nPlease turn the pump on and check connection.",
  };
  static constexpr std::string_view kNotFoundText =
      "Pump not found... Please check connection and re-try";
  static constexpr std::string_view kFoundText = "Pump found.";
  static constexpr std::string_view kPurgeDialogText =
      "Purge dialog: place syringe in pump and carefully seat syringe clamp. When done, press OK "
      "button";

  // Opens `portNumber` with 9600 baud, `parity`, 8 data bits, one stop bit and `rtsCts`.
  // Status 73 until ConnectPump.
  CGrasebyPump(platform::SerialLineProvider* lines, platform::UserInterface* ui,
               SessionInterface* session, CPkModel* model, int portNumber, int parity, int rtsCts);
  // Stops the pump (bounded when it no longer answers) and closes the port.
  ~CGrasebyPump() override;

  // The warnings, the search, the check and the purge dialogs: kDone, kAborted, or kNotFound
  // (after "Pump not found..." was shown) when the pump cannot be found or stops answering.
  int ConnectPump(SessionInterface& session, CPkModel& model) override;

 protected:
  bool ReadDeviceTotal(double& total_ml) override;
  void WriteDeviceRate(double rate_ml_h) override;
  void KeepPumping_() override;
  void ZeroDeviceTotal() override;
  bool StopDevice() override;
  bool StopRuleHolds() const override;
  int CheckDevice() override;
  int RunPurgeDialogs() override;
  void RetakeDeviceAfterPause() override;

 private:
  // One exchange: the serial result (0, 5, 6, 7 or 8) with the reply frame in reply_.
  int Transceive(std::string_view frame, std::uint32_t timeout_ms);
  int ReceiveReply(std::uint32_t sent, std::uint32_t timeout_ms);
  int TimedOutResult();
  // The command with its tries; the reply body after "<" when a valid reply came.
  std::optional<std::string> SendCommand(graseby::Command command, double rate_ml_h = 0.0);
  void ApplyReply(graseby::Command command, const graseby::ReplyCheck& check);
  void CheckPumpRate();
  void CheckStoppedPump();
  void RepeatStop();
  // CHCK, and STOP while the pump infuses, until neither error remains.
  int SettlePump();
  // CHGR 0.1 and STRT until neither error remains.
  int SeatSyringe();
  void ProbeHighestRate();
  // The purge question and the purge at up to 200 ml/h; then the pump is made to stand still.
  int PurgeAndStop();
  // Whether a wait for the user to set the pump right goes on: kDone to go on, kAborted when
  // the session stopped, kNotFound when the pump is lost.
  int ContinueSettling(std::uint32_t started);
  int SearchPump();
  int SetUpFoundPump();
  int ShowInformation(PromptId id, std::string_view text);
  int ReportPumpLost();
  bool HasAnyError() const;
  bool SessionRuns() const;
  platform::Clock* SessionClock() const;
  std::uint32_t Now() const;

  graseby::RunState runState_ = graseby::RunState::kStandby;
  bool running_ = false;
  std::uint32_t lastCheck_ = 0;
  // No valid reply to the last command: the pump is taken as silent.
  bool silent_ = false;
  std::uint32_t lastSilentProbe_ = 0;
  // The last valid reply's tick count, for the waits of the dialogs.
  std::uint32_t lastAnswer_ = 0;
  std::uint64_t validReplies_ = 0;
  std::uint32_t replyTimeout_ms_ = kReplyTimeout_ms;
  int attemptsPerCommand_ = kCommandAttempts;
  // The dialogs gave up on a pump that stopped answering.
  bool pumpLost_ = false;
  std::array<std::uint8_t, graseby::kLongestReplyFrame> reply_{};
  std::size_t replyLength_ = 0;
};
