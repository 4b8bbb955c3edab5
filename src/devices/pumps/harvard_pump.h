// CHarvardPump: a Harvard 22 laboratory syringe pump on its RS-232 command line.
//
// The pump knows nothing of syringes and has no safety stop of its own, so the driver sets the
// diameter from the configured syringe type and keeps the pump on a short leash: every rate it
// writes comes with a target volume three seconds (at least 0.1 ml) ahead of what the pump has
// delivered, renewed every two seconds. If the computer stops renewing it, the pump stops by
// itself within about three seconds.
//
// A reply that does not come costs up to two seconds per try. A renewal that is held up that
// way can let the pump reach its target and stop before the next target arrives; the driver
// then restarts it. The model does not drift, because it is advanced from the volume the pump
// reports, not from the rate: the price of a lost reply is at most a few seconds without
// infusion, never a longer leash.
//
// A pump that let three tries of one command go unanswered counts as silent: every further
// command gets a single try until it answers again, and a renewal ends at the first command
// left unanswered, so a dead line holds the driver's line thread (never the control thread)
// for two seconds at a time, not for half a minute.
//
// Threads: as CSerialPumpDriver.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/pumps/harvard_protocol.h"
#include "devices/pumps/serial_pump_driver.h"

class CHarvardPump final : public CSerialPumpDriver {
 public:
  struct SyringeType {
    std::string_view name;
    double diameter_mm;
    float highestRate_ml_h;
    float lowestRate_ml_h;
  };
  static constexpr std::array<SyringeType, 4> kSyringeTypes = {{
      {"Set by pump", 0.0, 0.0f, 0.0f},
      {"B-D 10 cc", 14.5, 461.0f, 0.028f},
      {"B-D 20 cc", 19.13, 821.1f, 0.05f},
      {"B-D 60 cc", 26.7, 1208.0f, 0.12f},
  }};

  static constexpr long kBaud = 9600;
  static constexpr int kDataBits = 8;
  static constexpr std::uint32_t kReplyTimeout_ms = 2000;
  static constexpr std::uint32_t kReceivePoll_ms = 5;
  static constexpr int kCommandTries = 3;
  static constexpr std::uint32_t kRenewInterval_ms = 2000;
  // The target lies this far ahead of the delivered volume: rate / 1200 ml is three seconds.
  static constexpr double kTargetRateDivisor = 1200.0;
  static constexpr double kSmallestTargetStep_ml = 0.1;
  static constexpr double kDiameterTolerance_mm = 0.001;
  // How long the pump pulls its pusher back at the start of a syringe change.
  static constexpr std::uint32_t kPullBack_ms = 2000;
  static constexpr double kPurgeRate_ml_h = 200.0;

  static constexpr std::string_view kHarvardWarning =
      "WARNING! This program becomes a medical device when connected to an infusion pump. It "
      "should be operated by qualified personnel only, under auspices of an institutional board "
      "as part of an approved experimental protocol.\r\n\r\nNEVER PRESS ANY BUTTONS ON THE PUMP "
      "DURING COMPUTER OPERATION. Doing this may confuse Peloran, resulting in either "
      "underdosing or overdosing! \r\n\r\nREMARK: the HARVARD pump is NOT APPROVED FOR CLINICAL "
      "USE. It lacks safety mechanisms available in commercial devices. In using the "
      "combination Peloran-Harvard, you accept full responsability for errors normally "
      "prevented by the commercial pumps' safety systems, e.g. wrong syringe sizes.\r\n\r\nThe "
      "pump will be setup now.";
  static constexpr std::string_view kWrongSyringeMessage =
      "Wrong syringe type selected. Cannot initialize pump. Please restart.";
  // Opens `port` (0 "Off", 1..8) with 9600 baud, 8 data bits, two stop bits, `parity` and
  // `rtsCts`. A syringe type outside 0..3 counts as 0, which cannot be driven.
  CHarvardPump(platform::SerialLineProvider* lines, platform::UserInterface* ui,
               SessionInterface* session, CPkModel* model, int port, int parity, int rtsCts,
               int syringeType);
  // Stops the pump and gives it back to its keypad (bounded: a few tries), then closes the port.
  ~CHarvardPump() override;

  // The warning, the syringe, the search with "KEY", then the syringe change. kDone also for
  // syringe type 0, which leaves the pump not initialised; kNotFound when the pump never
  // answered; kAborted.
  int ConnectPump(SessionInterface& session, CPkModel& model) override;

  int GetSyringeType() const { return syringeType_; }
  // The run state as the last reply left it: read it on a thread that holds the pump, or
  // while no other thread uses it.
  std::int16_t GetRunState() const { return runState_; }

 protected:
  bool ReadDeviceTotal(double& total_ml) override;
  void WriteDeviceRate(double rate_ml_h) override;
  // Every rate command is written: each write also renews the target.
  void InternalWritePumpRateIfDifferent(double rate_ml_h) override;
  void KeepPumping_() override;
  void ZeroDeviceTotal() override;
  bool StopDevice() override;
  bool StopRuleHolds() const override;
  // The syringe type's range: at or below its lowest rate 0, above its highest rate the
  // highest (never above MaxRate).
  float LimitRate(float rate_ml_h) const override;
  int RunPurgeDialogs() override;
  void ReleaseDeviceForPause() override;

 private:
  const SyringeType& Syringe() const;
  // The dialogs and the search of ConnectPump; kNotDriven for a syringe type that cannot be.
  int RunConnection(SessionInterface& session);

  // One exchange: the reply, or nothing after the time-out (serial error 5, 8 or 9).
  std::optional<harvard::Reply> Transceive(std::string_view line, std::size_t dataLength);
  std::optional<harvard::Reply> ReceiveReply(std::size_t dataLength);
  // The command with its retries; the prompt sets the run state and the pump error.
  std::optional<harvard::Reply> HarvardCommand(harvard::Command command, double value = 0.0);
  std::optional<harvard::Reply> Exchange(harvard::Command command, double value, int tries);
  void TakePrompt(char prompt);
  double SyringeLeft() const;

  std::optional<double> QueryNumber(harvard::Command query);
  double GetVolume();
  double GetDiameter();
  double GetRate();
  // The rate and the renewed target of a running pump; false when the pump left a command
  // unanswered.
  bool WriteRunningRate(double rate_ml_h);
  void StopAndRelease();

  const int syringeType_;
  std::int16_t runState_ = harvard::kRunStopped;
  std::uint32_t lastKeep_ = 0;
  bool silent_ = false;
  // AccumulatedVolume when the syringe in the pump was put in: what has been delivered from it
  // is the total since then.
  double volumeAtSyringeChange_ = 0;
};
