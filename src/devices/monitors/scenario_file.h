// The scenario file: what happens to a rehearsed patient and its devices at given seconds, one
// event a line, in ascending order of seconds:
//
//   # SECONDS  EVENT  [SECONDS OR VALUE]  [DEVICE]
//   120   intubation                 stimulation: BIS, EMG, NIBP and heart rate rise a while
//   600   incision                   a longer and gentler stimulation
//   900   artefact 60                the EEG is disturbed for 60 s: SQI low, BIS noisy
//   1200  signal-loss 30             the electrodes give nothing for 30 s
//   1500  bis-target 40              the anaesthetist sets a new BIS target
//   200   pump-silent 20             the pump's line falls silent (20 s unless given)
//   400   monitor-cable-out 30       the monitors' lines fall silent (all, or the one named)
//   500   garbage 5 pump             random bytes on the lines (all, pump, monitor or a name)
//   700   pump-reboot                the pump restarts (silent 5 s unless given)
//   800   occlusion                  the infusion line is blocked; the pump alarms
//   1000  syringe-empty 600          the pump alarms as at an empty syringe (600 s unless given)
//
// Seconds are whole session seconds counted from the start of the session (for the device
// emulators: from when the first line was opened). Durations are whole seconds from 1 to 86400.
// Blank lines and lines starting with '#' are ignored. A file that cannot be read, an unknown
// event, a missing or bad number, seconds out of order or a line or file that is too long is
// refused with one message naming the line.
//
// Threads: pure functions on the caller's data, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ScenarioEventKind {
  kIntubation,
  kIncision,
  kArtefact,
  kSignalLoss,
  kBisTarget,
  kPumpSilent,
  kMonitorCableOut,
  kGarbage,
  kPumpReboot,
  kOcclusion,
  kSyringeEmpty,
};

struct ScenarioEvent {
  std::int32_t second = 0;
  ScenarioEventKind kind = ScenarioEventKind::kIntubation;
  double value = 0.0;  // the duration in seconds, or the new BIS target; 0 for a stimulation
  std::string
      device;  // faults of the lines: "" (every line of the kind), "pump", "monitor", a name
};

namespace scenario_file {

inline constexpr int kRead = 0;
inline constexpr int kCannotOpen = -1;
inline constexpr int kInvalid = -2;

inline constexpr std::size_t kLongestFile = 256 * 1024;
inline constexpr std::size_t kLongestLine = 400;
inline constexpr std::int32_t kLongestDuration_s = 86400;
inline constexpr std::int32_t kLatestSecond = 10 * 86400;

// The event's name as files write it ("signal-loss").
std::string_view EventName(ScenarioEventKind kind);
// A stimulation, an EEG disturbance: events for the patient, not for the devices.
bool IsPatientEvent(ScenarioEventKind kind);
// A fault of a device line.
bool IsDeviceFault(ScenarioEventKind kind);

// Reads the lines of `text` into `events` (replaced). kRead, or kInvalid with `error` set.
int Parse(std::string_view text, std::vector<ScenarioEvent>& events, std::string& error);
// Reads the file at `path`; messages start with the path.
int Read(const std::string& path, std::vector<ScenarioEvent>& events, std::string& error);

}  // namespace scenario_file
