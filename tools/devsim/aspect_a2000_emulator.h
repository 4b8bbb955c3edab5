// The Aspect A-2000 BIS monitor in binary mode: it acknowledges every data message the
// computer sends, answers the revision request (1004) with its revision numbers (1102), and
// once the handshake (116) has been acknowledged sends processed variables (53) every
// interval. Its frames carry the checksum a receiver expects: the low 16 bits of the sum,
// taken modulo 65535, so a sum ending in 0xFFFF goes out as 0.
//
// Every channel block (channel 1, channel 2 and the combined one) carries the same values.
// The serial-port revision is the value revision ("1.06"; "1.04" and "1.07" are the other
// supported ones).
//
// Faults: "nak" answers data messages with NACK, "revision" reports serial-port revision 1.05,
// "checksum" sends checksums one off.
//
// Threads: as CDeviceEmulator.
#pragma once

#include <array>

#include "devsim/device_emulator.h"
#include "devsim/frame_input.h"

namespace devsim {

class CAspectA2000Emulator final : public CDeviceEmulator {
 public:
  static constexpr std::size_t kLongestInput = 4096;

  explicit CAspectA2000Emulator(EmulatorSetup setup);

  std::string_view TypeName() const override { return "a2000"; }
  std::span<const ValueSpec> Values() const override;
  std::span<const FaultKind> Faults() const override;

  void Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;

  bool Handshaken() const { return handshaken_; }
  // The payloads of messages 53 and 1102 at `now_ms`.
  std::vector<std::uint8_t> ProcessedVariablesPayload(std::int64_t now_ms) const;
  std::vector<std::uint8_t> RevisionPayload(std::int64_t now_ms) const;

 private:
  void HandleFrame(std::span<const std::uint8_t> frame, std::int64_t now_ms);
  void SendMessage(std::uint32_t messageId, std::span<const std::uint8_t> payload,
                   std::int64_t now_ms);
  void SendShort(std::uint16_t sequenceId, std::uint16_t type, std::int64_t now_ms);
  std::uint16_t NextSequenceId() { return ++sequenceId_; }

  CFrameInput input_{kLongestInput};
  bool handshaken_ = false;
  std::int64_t nextFrame_ms_ = 0;
  std::uint16_t sequenceId_ = 0;
  std::array<std::uint16_t, 24> messageSequences_{};
};

}  // namespace devsim
