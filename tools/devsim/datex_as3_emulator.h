// The Datex AS/3 anaesthesia monitor's computer interface: each displayed-values request the
// computer sends is answered with one record holding a physiological subrecord, and the
// non-invasive blood pressure runs its measuring cycle.
//
// The record is 318 bytes: the 40-byte header (length 318, interface level `level`, the
// request's time, one descriptor of type 1 at offset 0, then the end mark) and the 278-byte
// physiological subrecord. ECG, NIBP, T1, SpO2, CO2, O2 and the second ECG carry values with
// both status bits set; the groups the emulator does not model (invasive pressures, T2-T4, N2O,
// agent, flow and volume, cardiac output, NMT) have status 0 and every value -32767.
//
// NIBP: a measurement starts every nibp_interval seconds from device time 0 and lasts
// nibp_duration seconds, with bit 5 of the group's label info set meanwhile; the group shows
// the values of the last measurement, which are the source's values at the moment it ends
// (before the first one ends, those at time 0).
//
// With answer_every N the monitor answers the first request and then one in N, as a monitor
// busy with other work does; the records it answers with are as above.
//
// Faults: "revision" answers with interface level 1, "checksum" with a checksum one off.
//
// Threads: as CDeviceEmulator.
#pragma once

#include <array>

#include "devsim/device_emulator.h"
#include "devsim/frame_input.h"

namespace devsim {

class CDatexAS3Emulator final : public CDeviceEmulator {
 public:
  static constexpr std::size_t kRecordSize = 318;
  // Request bytes waiting for their closing flag beyond this are thrown away.
  static constexpr std::size_t kLongestInput = 4096;

  explicit CDatexAS3Emulator(EmulatorSetup setup);

  std::string_view TypeName() const override { return "as3"; }
  std::span<const ValueSpec> Values() const override;
  std::span<const FaultKind> Faults() const override;

  void Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;

  // The record the monitor answers with at `now_ms` (before framing).
  std::array<std::uint8_t, kRecordSize> BuildRecord(std::uint32_t recordTime,
                                                    std::int64_t now_ms) const;
  bool NibpMeasuring(std::int64_t now_ms) const;

 private:
  struct Nibp {
    double systolic = 0.0;
    double diastolic = 0.0;
    double mean = 0.0;
  };
  void HandleRecord(std::span<const std::uint8_t> record, std::int64_t now_ms);
  Nibp MeasureNibp(std::int64_t now_ms) const;
  // Whether this request is answered (answer_every); counts it.
  bool TakeAnswerTurn(std::int64_t now_ms);

  CFrameInput input_{kLongestInput};
  Nibp shownNibp_;
  bool measured_ = false;
  bool wasMeasuring_ = false;
  // Requests received since the last one answered; 0 before the first.
  std::uint32_t requestsSinceAnswer_ = 0;
};

}  // namespace devsim
