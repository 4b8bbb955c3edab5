// The Alaris/IVAC TIVA syringe pump on its computer protocol: it answers every frame addressed
// to it (the value address) with a frame of the same form, binary or hexadecimal text as the
// computer chose, integrates its rate into the volume infused, and takes commands that move it
// only while the computer holds control ("0,CON !" takes it, "0,MON !" gives it back).
//
// Replies: a command that moves the pump is answered "<head>= ACK" or, without control or
// with a rate above max_rate, "<head>= NAK" ("0,SR = ACK"); "0,ST ?" with "0,ST = ON HOLD" or
// "0,ST = INFUSING", followed by " LOW BAT" and " ALARM" when they apply; "0,RT ?" with
// "0,RT = 12.5ml/h"; "0,VI ?" with "0,VI = 1.25ml". Titration ("0,TR = ") is accepted when the
// value titration is 1.
//
// Faults: "alarm" and "occlusion" (after 3 s) stop the pump in alarm; "stall" puts it on hold;
// "keypad" takes control away once; "unseated" keeps it on hold on "0,SR !"; "battery"
// reports a low battery; "nak" refuses every command; "checksum" sends a wrong CRC.
//
// Threads: as CDeviceEmulator.
#pragma once

#include "devsim/device_emulator.h"

namespace devsim {

class CAlarisEmulator final : public CDeviceEmulator {
 public:
  static constexpr std::int64_t kOcclusionAlarmDelay_ms = 3000;
  static constexpr double kVolumeBack_ml = 1.0;
  static constexpr std::size_t kLongestInput = 1024;

  explicit CAlarisEmulator(EmulatorSetup setup);

  std::string_view TypeName() const override { return "alaris"; }
  std::span<const ValueSpec> Values() const override;
  std::span<const FaultKind> Faults() const override;

  void Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;
  std::string Summary() const override;

  bool Infusing() const { return infusing_; }
  bool InControl() const { return control_; }
  double Rate_ml_h() const { return rate_ml_h_; }
  double Delivered_ml() const { return delivered_ml_; }
  std::optional<double> DeliveredVolume_ml() const override { return delivered_ml_; }

 private:
  void Advance(std::int64_t now_ms);
  void ApplyFaults(std::int64_t now_ms);
  bool TakeFrame(std::int64_t now_ms);
  std::string Answer(std::string_view text, std::int64_t now_ms);
  std::string Command(std::string_view head, std::string_view argument, std::int64_t now_ms);
  std::string Status(std::int64_t now_ms) const;
  void Reply(std::string_view text, bool asHex, std::int64_t now_ms);
  bool InAlarm(std::int64_t now_ms) const;

  std::string input_;
  bool control_ = false;
  bool infusing_ = false;
  double rate_ml_h_ = 0.0;
  double volume_ml_ = 0.0;
  double delivered_ml_ = 0.0;
  std::int64_t lastAdvance_ms_ = 0;
  std::int64_t offUntil_ms_ = 0;
  std::int64_t occlusionSince_ms_ = -1;
};

}  // namespace devsim
