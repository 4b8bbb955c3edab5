// The Harvard 22 syringe pump on its RS-232 command interface: it answers every command line
// with CR LF, the data of a query and CR LF, and its prompt (":" stopped, ">" infusing, "<"
// withdrawing, "*" stalled); it integrates its rate into the volume it reports (VOL), and stops
// by itself when the volume reaches the target (MLT; a target of 0 sets none).
//
// A rate above max_rate is answered "OOR" (out of range) and not taken; an unknown command is
// answered with the prompt "?". REV turns the direction round; a running pump runs on the
// other way. KEY hands the pump back to its keypad; it still answers.
//
// Faults: "stall" stalls the pump (prompt "*" until the next RUN or STP), "occlusion" delivers
// nothing for 3 s and then stalls, "nak" answers every command with "?", "volume-back" and
// "reboot" as for every pump (a reboot forgets rate, diameter, target and volume).
//
// Threads: as CDeviceEmulator.
#pragma once

#include "devsim/device_emulator.h"

namespace devsim {

class CHarvardEmulator final : public CDeviceEmulator {
 public:
  static constexpr std::int64_t kOcclusionStallDelay_ms = 3000;
  static constexpr double kVolumeBack_ml = 1.0;
  static constexpr std::size_t kLongestLine = 64;

  explicit CHarvardEmulator(EmulatorSetup setup);

  std::string_view TypeName() const override { return "harvard"; }
  std::span<const ValueSpec> Values() const override;
  std::span<const FaultKind> Faults() const override;

  void Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;
  std::string Summary() const override;

  // Infusing covers both directions; the prompt tells them apart.
  enum class State { kStopped, kInfusing, kStalled };
  State CurrentState() const { return state_; }
  double Rate_ml_h() const { return rate_ml_h_; }
  double Volume_ml() const { return volume_ml_; }
  // Into the patient since power-on: infused less withdrawn.
  // Forward (to the patient) and backward (pulled back), both as positive volumes.
  double Delivered_ml() const { return delivered_ml_; }
  std::optional<double> DeliveredVolume_ml() const override { return delivered_ml_; }
  double Withdrawn_ml() const { return withdrawn_ml_; }

 private:
  void Advance(std::int64_t now_ms);
  void ApplyFaults(std::int64_t now_ms);
  void HandleLine(std::string_view line, std::int64_t now_ms);
  std::string Answer(std::string_view name, std::string_view value, std::int64_t now_ms);
  void Reply(std::string_view data, std::int64_t now_ms);
  char Prompt() const;

  std::string input_;
  State state_ = State::kStopped;
  bool reverse_ = false;
  double rate_ml_h_ = 0.0;
  double diameter_mm_ = 0.0;
  double target_ml_ = 0.0;
  double volume_ml_ = 0.0;
  double delivered_ml_ = 0.0;
  double withdrawn_ml_ = 0.0;
  std::int64_t lastAdvance_ms_ = 0;
  std::int64_t offUntil_ms_ = 0;
  std::int64_t occlusionSince_ms_ = -1;
};

}  // namespace devsim
