// The Graseby 3400 syringe pump on its computer interface: it answers each command frame with
// a reply frame, integrates the rate it runs at into the volume total it reports, and has the
// keypad states a nurse or the syringe can put it in.
//
// The pump side of the protocol:
// - "<STRT>": start when in standby (refused with "CE" when the syringe is not seated);
//   "<STOP>": stop (refused with "CE" under keypad control); "<CHGR n>": the rate becomes n
//   tenths of ml/h (refused with "CE" above the pump's highest rate, the value max_rate, and
//   under keypad control); "<CHKR n>": "OK" when the pump infuses at exactly that rate, else
//   "CE"; "<TOTL>": the total since the last "<ZTOT>" in tenths of ml, rounded to the nearest
//   tenth; "<CHCK>", "<GETR>": the state only.
// - Every reply is "<" OK|CE NAME STATE [DATA] ">" CK CK CR with STATE "STBY", "INFS" or
//   "ALRM". A command with a bad checksum gets no reply (the pump did not read it); an unknown
//   command gets "ER".
// - In alarm every command is answered with the state ALRM and nothing starts; when the alarm
//   is cleared on the pump it stands by.
//
// Threads: as CDeviceEmulator.
#pragma once

#include "devsim/device_emulator.h"

namespace devsim {

class CGrasebyEmulator final : public CDeviceEmulator {
 public:
  // The pump stalls its delivery this long at an occlusion before it alarms.
  static constexpr std::int64_t kOcclusionAlarmDelay_ms = 3000;
  // What a volume-back fault takes off the total.
  static constexpr double kVolumeBack_ml = 1.0;
  // A command frame longer than this is thrown away.
  static constexpr std::size_t kLongestInput = 512;

  explicit CGrasebyEmulator(EmulatorSetup setup);

  std::string_view TypeName() const override { return "graseby"; }
  std::span<const ValueSpec> Values() const override;
  std::span<const FaultKind> Faults() const override;

  void Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;
  std::string Summary() const override;

  // For tests and the server's log: what the pump does and has delivered.
  enum class State { kStandby, kInfusing, kAlarm };
  State CurrentState() const { return state_; }
  double Rate_ml_h() const { return rate_ml_h_; }
  // Delivered since power-on, whatever the totals were zeroed to.
  double Delivered_ml() const { return delivered_ml_; }
  std::optional<double> DeliveredVolume_ml() const override { return delivered_ml_; }
  // The total since the last zeroing.
  double Total_ml() const { return total_ml_; }
  // Whether the computer has zeroed the total since power-on.
  bool WasZeroed() const { return zeroed_; }

 private:
  void Advance(std::int64_t now_ms);
  void ApplyKeypad(std::int64_t now_ms);
  void HandleFrame(std::span<const std::uint8_t> frame, std::int64_t now_ms);
  void Answer(std::string_view body, std::int64_t now_ms);
  void Reply(std::string_view ack, std::string_view name, std::string_view data,
             std::int64_t now_ms);
  bool Occluded(std::int64_t now_ms) const;
  bool Off(std::int64_t now_ms) const { return now_ms < offUntil_ms_; }

  std::vector<std::uint8_t> input_;
  State state_ = State::kStandby;
  double rate_ml_h_ = 0.0;
  double total_ml_ = 0.0;
  double delivered_ml_ = 0.0;
  std::int64_t lastAdvance_ms_ = 0;
  std::int64_t offUntil_ms_ = 0;
  std::int64_t occlusionSince_ms_ = -1;
  bool zeroed_ = false;
};

}  // namespace devsim
