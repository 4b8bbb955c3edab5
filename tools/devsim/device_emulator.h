// The device side of one serial line: the base of every emulator of peloran-devsim.
//
// An emulator is fed the bytes the computer sent (Receive) and the passing of device time
// (Tick); what the device sends is taken with TakeOutput, paced at the line's speed so that a
// long frame arrives in pieces as it does from the real device. Device time is in
// milliseconds from the moment a program first opened the line; the emulator reads no clock of
// its own, so tests drive it with any times they like.
//
// Frames go out through SendFrame, which applies the wire faults of the plan (silence,
// garbage, split and cut-off frames); the faults that need the protocol (wrong checksums,
// revisions, refusals, keypad states) are each emulator's own.
//
// Threads: one thread (the server's loop, or a test).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/fault_plan.h"
#include "devsim/value_source.h"

namespace devsim {

struct EmulatorSetup {
  CValueSource values;
  CFaultPlan faults;
  std::uint32_t seed = 1;  // of the garbage and cut-off lengths
};

// The line a device runs: for pacing its output and for the help text.
struct DeviceLine {
  long baud = 9600;
  int bitsPerByte = 10;  // start, data, parity and stop bits
};

class CDeviceEmulator {
 public:
  // Bytes waiting to go out beyond this are dropped, oldest first (nobody reads the line).
  static constexpr std::size_t kLongestOutputQueue = 64 * 1024;
  // Between the pieces of a split frame.
  static constexpr std::int64_t kSplitGap_ms = 150;
  static constexpr std::size_t kSplitPieces = 3;

  // `setup` is taken over once the constructor runs, so a derived class may read it in the
  // arguments it passes.
  CDeviceEmulator(EmulatorSetup&& setup, DeviceLine line);
  virtual ~CDeviceEmulator() = default;
  CDeviceEmulator(const CDeviceEmulator&) = delete;
  CDeviceEmulator& operator=(const CDeviceEmulator&) = delete;

  // The device type as the command line names it ("graseby", "a1000", ...).
  virtual std::string_view TypeName() const = 0;
  // The values the device takes from its source, and the faults it can inject.
  virtual std::span<const ValueSpec> Values() const = 0;
  virtual std::span<const FaultKind> Faults() const = 0;

  // The bytes the computer sent, received at device time `now_ms`.
  virtual void Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) = 0;
  // Device time has reached `now_ms` (never going back): streams, cycles and pumps run.
  virtual void Tick(std::int64_t now_ms) = 0;

  // The bytes that have left the device by `now_ms`.
  std::vector<std::uint8_t> TakeOutput(std::int64_t now_ms);
  std::size_t QueuedBytes() const;
  const DeviceLine& Line() const { return line_; }

  // What the device has done, for the summary at the end ("delivered_ml=4.5321" for a pump);
  // empty when there is nothing to tell.
  virtual std::string Summary() const { return {}; }
  // What a pump has delivered since power-on (ml), for the virtual patient; none for a monitor.
  virtual std::optional<double> DeliveredVolume_ml() const { return std::nullopt; }
  // The virtual patient the device takes its values from (must outlive it; null: none).
  void SetLiveValues(const CLiveValues* live) { setup_.values.SetLive(live); }

  // Checks the setup against what the device knows: an unknown value name or a fault the
  // device cannot inject gives false with a reason.
  bool CheckSetup(std::string& error) const;

 protected:
  // Sends `frame` at `now_ms` through the wire faults active then.
  void SendFrame(std::vector<std::uint8_t> frame, std::int64_t now_ms);
  bool FaultActive(FaultKind kind, std::int64_t now_ms) const {
    return setup_.faults.Active(kind, now_ms);
  }
  std::optional<Fault> TakeFault(FaultKind kind, std::int64_t now_ms) {
    return setup_.faults.TakeDue(kind, now_ms);
  }
  double Number(std::string_view name, std::int64_t now_ms) const {
    return setup_.values.Number(Values(), name, now_ms);
  }
  std::string Text(std::string_view name, std::int64_t now_ms) const {
    return setup_.values.Text(Values(), name, now_ms);
  }
  // A random whole number in [low, high] from the setup's seed.
  std::size_t RandomBetween(std::size_t low, std::size_t high);

 private:
  struct Chunk {
    std::int64_t due_ms;
    std::vector<std::uint8_t> bytes;
  };
  void Queue(std::int64_t due_ms, std::vector<std::uint8_t> bytes);
  std::vector<std::uint8_t> Garbage(std::size_t length);

  EmulatorSetup setup_;
  DeviceLine line_;
  std::mt19937 random_;
  std::deque<Chunk> output_;
  std::size_t queued_ = 0;
  double lineFree_ms_ = 0.0;  // when the last byte taken has fully left the line
};

// "NAME=VALUE" with the volume to a tenth of a microlitre.
std::string DeliveredSummary(std::string_view name, double volume_ml);

// What a pump running at `rate_ml_h` delivers in `elapsed_ms`.
inline double VolumeAtRate_ml(double rate_ml_h, std::int64_t elapsed_ms) {
  constexpr double kMsPerHour = 3600000.0;
  return rate_ml_h * static_cast<double>(elapsed_ms) / kMsPerHour;
}

// A signed or unsigned value written little-endian into `bytes` at `offset`.
void PutLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value,
                     std::size_t size);

}  // namespace devsim
