// The ANEMON-I analgesia-index monitor: one text line every interval,
//   current index TAB trend TAB heart rate TAB field TAB event CR LF
// each number written with three digits ("045"). The event is a text of up to four characters
// (the value event; empty by default, the line then ends TAB CR LF).
//
// Faults: "range" sends a heart rate of 301, above what the monitor measures.
//
// Threads: as CDeviceEmulator.
#pragma once

#include "devsim/device_emulator.h"

namespace devsim {

class CAnemonEmulator final : public CDeviceEmulator {
 public:
  explicit CAnemonEmulator(EmulatorSetup setup);

  std::string_view TypeName() const override { return "anemon"; }
  std::span<const ValueSpec> Values() const override;
  std::span<const FaultKind> Faults() const override;

  void Receive(std::span<const std::uint8_t>, std::int64_t) override {}
  void Tick(std::int64_t now_ms) override;

  std::string BuildLine(std::int64_t now_ms) const;

 private:
  std::int64_t nextLine_ms_ = 0;
};

}  // namespace devsim
