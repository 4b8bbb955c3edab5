// CAlarisPump: an Alaris/IVAC TIVA syringe pump of the P6000 family ("TIVA Px000") on its
// CRC-protected computer protocol, binary or as hexadecimal text.
//
// The pump obeys only while the computer holds control ("0,CON !"); a command it refuses for
// want of control ("NAK") makes the driver take control and send the command again. A rate is
// changed by titration when the pump offers it, else by stop, set rate and start. Every two
// seconds the driver compares the rate the pump reports with the rate it wrote and writes it
// again when they differ by more than 1 %.
//
// Every repetition is bounded: stopping and releasing ask the pump at most kConfirmRounds
// times, and a pump that let three tries of one exchange go unanswered counts as silent (one
// try per exchange, and a sequence ends at the first exchange left unanswered) until it
// answers again. Only the wait for the user to acknowledge the syringe on the pump goes on
// until the pump starts or the session stops. A volume query that got no answer is no reading:
// the total stays as last known and is not taken for a loss of volume data.
//
// Threads: as CSerialPumpDriver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/pumps/alaris_protocol.h"
#include "devices/pumps/serial_pump_driver.h"

class CAlarisPump final : public CSerialPumpDriver {
 public:
  static constexpr long kBaud = 9600;
  static constexpr int kDataBits = 8;
  static constexpr std::uint32_t kReplyTimeout_ms = 2000;
  static constexpr std::uint32_t kRetakeTimeout_ms = 1500;
  static constexpr std::uint32_t kReceivePoll_ms = 5;
  static constexpr int kExchangeTries = 3;
  static constexpr int kConfirmRounds = 5;
  static constexpr std::uint32_t kSuperviseInterval_ms = 2000;
  // How often the pump is asked whether the user has acknowledged the syringe.
  static constexpr std::uint32_t kAcknowledgePoll_ms = 500;
  static constexpr float kHighestRate_ml_h = 1200.0f;
  static constexpr double kProbeRate_ml_h = 0.1;
  static constexpr double kPurgeRate_ml_h = 200.0;
  // A reported rate within 1 % of the written one is taken as the same.
  static constexpr double kRateTolerance = 0.01;

  static constexpr std::string_view kNoTitrationWarning =
      "WARNING! This Alaris pump has no software titration facility. PELORAN controlling the "
      "device will be slower. Please contact Alaris for an upgrade. ";

  // Opens `port` (0 "Off", 1..8) with 9600 baud, 8 data bits, one stop bit, `parity` and
  // `rtsCts`. `pumpId` is the pump's address byte; `asciiComms` nonzero sends frames as text.
  CAlarisPump(platform::SerialLineProvider* lines, platform::UserInterface* ui,
              SessionInterface* session, CPkModel* model, int port, int parity, int rtsCts,
              int pumpId, int asciiComms);
  // Stops the pump and gives control back to it (one try per exchange, a few rounds), then
  // closes the port.
  ~CAlarisPump() override;

  // The warning, the syringe, the search with "0,ST ?", taking control, then the syringe
  // change: kDone, kNotFound or kAborted.
  int ConnectPump(SessionInterface& session, CPkModel& model) override;

  // The run state as the last reply left it: read it on a thread that holds the pump, or
  // while no other thread uses it.
  std::int16_t GetRunState() const { return runState_; }
  bool HasTitration() const { return titration_; }
  std::uint8_t GetAddress() const { return address_; }

 protected:
  bool ReadDeviceTotal(double& total_ml) override;
  void WriteDeviceRate(double rate_ml_h) override;
  // Writes when the rate written or the rate the pump reports is more than 1 % away.
  void InternalWritePumpRateIfDifferent(double rate_ml_h) override;
  void KeepPumping_() override;
  // Takes control, then clears the pump's volume.
  void ZeroDeviceTotal() override;
  bool StopDevice() override;
  bool StopRuleHolds() const override;
  // MaxRate at most, in the tenths of ml/h the pump is told.
  float LimitRate(float rate_ml_h) const override;
  int RunPurgeDialogs() override;
  void ReleaseDeviceForPause() override;
  void RetakeDeviceAfterPause() override;

 private:
  int RunConnection(SessionInterface& session);

  // One frame out and its reply in: the reply text, or nothing (serial error 5, 6, 8 or 9).
  std::optional<std::string> AlarisExchange(alaris::Command command, double value,
                                            std::uint32_t timeout_ms);
  std::optional<std::string> ReceiveReply(std::uint32_t timeout_ms, bool& checksumWrong);
  // Up to three exchanges; a refusal for want of control takes control and tries again.
  std::optional<std::string> AlarisCommand(alaris::Command command, double value = 0.0);
  // Up to three exchanges.
  std::optional<std::string> AlarisQuery(alaris::Command command);
  int Tries() const;
  void RetakeAfterRefusal();

  // "0,ST ?": run state, low battery and alarm; false (nothing changed) without an answer.
  bool ReadStatus();
  // The rate the pump runs: 0 unless it is infusing; nothing without an answer.
  std::optional<double> ReadRunningRate();
  double GetVolume();
  bool TakeControl();
  // Stops the pump if it infuses, then hands it to its keypad; true when it confirmed both.
  bool ReleaseControl();
  bool StopInfusion();
  bool StopForNewRate();
  bool StartRate(double rate_ml_h);
  void ConfirmInfusing();
  int WaitForAcknowledgedSyringe();
  int ProbeTitration();
  bool IsNear(double reported_ml_h, double rate_ml_h) const;
  std::uint32_t Now() const;

  const bool asciiComms_;
  const std::uint8_t address_;
  bool titration_ = false;
  std::int16_t runState_ = alaris::kRunOnHold;
  std::uint32_t lastKeep_ = 0;
  bool silent_ = false;
  bool shuttingDown_ = false;
};
