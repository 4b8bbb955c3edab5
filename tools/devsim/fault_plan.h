// The faults a device emulator injects on request, each at a device time and for a while:
// written "KIND@SECONDS" or "KIND@SECONDS+DURATION" on the command line. Device time counts
// from the moment a program first opened the device's line.
//
// Threads: one thread (the emulator's owner).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

enum class FaultKind {
  // On the wire, for every device.
  kSilence,   // nothing is sent
  kGarbage,   // random bytes in place of each frame
  kChecksum,  // frames carry a wrong checksum
  kSplit,     // each frame is sent in three pieces, 150 ms apart
  kCutOff,    // each frame loses its tail
  // Monitors.
  kRevision,  // an unsupported revision or interface level
  kSettings,  // A-1000: the raw-EEG settings frame instead of processed variables
  kRange,     // ANEMON-I: values outside the ranges the monitor can measure
  // Pumps and the A-2000's handshake.
  kNak,         // the command is refused as not understood
  kVolumeBack,  // once: the volume total drops by 1 ml
  kReboot,      // once: the device restarts (silent for the duration, then as after power-on)
  // Pump keypad states.
  kAlarm,      // the pump alarms and stops until the window ends (cleared on the pump)
  kStall,      // once: the pump stops by itself
  kOcclusion,  // the line is blocked: nothing is delivered for 3 s, then the pump alarms
  kKeypad,     // the pump is under keypad control: it refuses STOP and rate changes
  kUnseated,   // the syringe is not seated: the pump refuses to start
  kBattery,    // the pump reports a low battery
};

struct FaultKindName {
  FaultKind kind;
  std::string_view name;
  double defaultDuration_s;  // how long the fault lasts when no duration is given
  bool once;                 // takes effect once at its start
  std::string_view meaning;
};

// Every kind with its name as the command line writes it.
std::span<const FaultKindName> FaultKindNames();
std::optional<FaultKind> FindFaultKind(std::string_view name);
std::string_view FaultName(FaultKind kind);

struct Fault {
  FaultKind kind = FaultKind::kSilence;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;  // the first millisecond without the fault
  bool fired = false;       // a fault that takes effect once has done so
};

// Reads "KIND@SECONDS[+DURATION]" (seconds may have decimals; neither may be negative). False
// with a reason in `error` for anything else.
bool ParseFault(std::string_view text, Fault& fault, std::string& error);

class CFaultPlan {
 public:
  void Add(const Fault& fault) { faults_.push_back(fault); }
  const std::vector<Fault>& Faults() const { return faults_; }

  // A fault of `kind` covers `now_ms`.
  bool Active(FaultKind kind, std::int64_t now_ms) const;
  // Once for each fault of `kind` whose start `now_ms` has reached, that fault: faults that
  // take effect once are taken here.
  std::optional<Fault> TakeDue(FaultKind kind, std::int64_t now_ms);

 private:
  std::vector<Fault> faults_;
};

}  // namespace devsim
