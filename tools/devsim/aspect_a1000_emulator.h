// The Aspect A-1000 EEG monitor's host port: a processed-variables frame (type 5) every
// interval, of host revision "3.12" or "2.51" as the value revision says. The six channels all
// carry the same values, so the driver's mean of the two bipolar sums is the value itself; the
// artefact words of the two sums come from the values artefact12 and artefact34.
//
// Faults: "revision" sends the revision text "9.99", "settings" the raw-EEG settings frame
// (type 7) in place of the processed one, "checksum" a checksum one off.
//
// Threads: as CDeviceEmulator.
#pragma once

#include "devsim/device_emulator.h"

namespace devsim {

class CAspectA1000Emulator final : public CDeviceEmulator {
 public:
  explicit CAspectA1000Emulator(EmulatorSetup setup);

  std::string_view TypeName() const override { return "a1000"; }
  std::span<const ValueSpec> Values() const override;
  std::span<const FaultKind> Faults() const override;

  // The monitor listens to nothing.
  void Receive(std::span<const std::uint8_t>, std::int64_t) override {}
  void Tick(std::int64_t now_ms) override;

  // The frame the monitor sends at `now_ms`, faults of the frame's contents applied.
  std::vector<std::uint8_t> BuildFrame(std::int64_t now_ms) const;

 private:
  std::int64_t nextFrame_ms_ = 0;
};

}  // namespace devsim
