// A Fresenius base station with pumps at addresses 1 to `pumps` (six by default): it polls the
// computer with ENQ every second, acknowledges each good frame with ACK (a bad one with NAK and
// a space), answers it with a frame from the addressed pump (or from the base, address 0), and
// sends that answer again when the computer does not acknowledge it within a second, three
// times at most.
//
// The base answers "DC;2" with "C", one character, its 16-character identity and two more,
// and "FC" with "C". Each pump takes "DC"/"FC" (connect, release), "MO;2"/"MO;1" (remote and
// local mode), "PR;hhhh" (set the rate and infuse; refused with "I;02" out of remote mode,
// "I;08" above max_rate, "I;1E" when not connected), "PO" (stop; "I;02" out of remote
// mode), "RV" (reset the total),
// "LE;r" ("r" and the total in microlitres, six hexadecimal digits), "LE;ceab" and "LE;dceab"
// (rate, status byte with PC_CONTROL while remote, control field, alarm word and pre-alarm
// byte, as "d007Dc50;00a0000b00").
//
// Faults act on every pump of the base: "alarm" (alarm bit, stopped), "occlusion" (no delivery,
// after 3 s the alarm with the occlusion word), "stall" (stops by itself), "keypad" (drops to
// local mode once), "unseated" (control field 01: syringe to be acknowledged), "battery"
// (pre-alarm low battery, on battery), "volume-back", "reboot" (every pump forgets its
// connection, mode, rate and total); "nak" refuses every frame with NAK and "5"; "checksum"
// sends answers with a wrong checksum.
//
// Threads: as CDeviceEmulator.
#pragma once

#include <array>
#include <deque>

#include "devsim/device_emulator.h"

namespace devsim {

class CFreseniusEmulator final : public CDeviceEmulator {
 public:
  static constexpr int kSlots = 8;
  static constexpr std::int64_t kPollInterval_ms = 1000;
  static constexpr std::int64_t kAckWait_ms = 1000;
  static constexpr int kSends = 3;
  static constexpr std::int64_t kOcclusionAlarmDelay_ms = 3000;
  static constexpr double kVolumeBack_ml = 1.0;
  static constexpr std::size_t kLongestQueue = 32;

  explicit CFreseniusEmulator(EmulatorSetup setup);

  std::string_view TypeName() const override { return "fresenius"; }
  std::span<const ValueSpec> Values() const override;
  std::span<const FaultKind> Faults() const override;

  void Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;
  // The volume each pump delivered: "pump1_delivered_ml=4.5321 ...".
  std::string Summary() const override;
  // Every pump of the base station together.
  std::optional<double> DeliveredVolume_ml() const override;

  struct Pump {
    bool present = false;
    bool connected = false;
    bool remote = false;
    bool infusing = false;
    double rate_ml_h = 0.0;
    double total_ml = 0.0;
    double delivered_ml = 0.0;
  };
  const Pump& PumpAt(int address) const { return pumps_[static_cast<std::size_t>(address)]; }

  // The text pump `address` (0: the base) answers to `command`.
  std::string Answer(int address, std::string_view command, std::int64_t now_ms);

 private:
  struct Outgoing {
    std::string frame;
    int sendsLeft = kSends;
    std::int64_t sent_ms = -1;
  };
  void Advance(std::int64_t now_ms);
  void ApplyFaults(std::int64_t now_ms);
  std::string PumpAnswer(Pump& pump, std::string_view command, std::int64_t now_ms);
  std::string StatusFields(const Pump& pump, std::int64_t now_ms) const;
  void QueueAnswer(int address, const std::string& text, std::int64_t now_ms);
  void SendPending(std::int64_t now_ms);
  void SendControl(char control, std::int64_t now_ms);
  bool Alarmed(std::int64_t now_ms) const;

  std::array<Pump, kSlots> pumps_{};
  std::deque<Outgoing> outgoing_;
  int receiveState_ = 0;
  std::string frame_;
  std::int64_t nextPoll_ms_ = 0;
  std::int64_t lastAdvance_ms_ = 0;
  std::int64_t offUntil_ms_ = 0;
  std::int64_t occlusionSince_ms_ = -1;
};

}  // namespace devsim
