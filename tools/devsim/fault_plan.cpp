#include "devsim/fault_plan.h"

#include <array>
#include <charconv>
#include <cmath>

namespace devsim {
namespace {

constexpr std::array<FaultKindName, 17> kNames = {{
    {FaultKind::kSilence, "silence", 20.0, false, "nothing is sent"},
    {FaultKind::kGarbage, "garbage", 1.0, false, "random bytes in place of each frame"},
    {FaultKind::kChecksum, "checksum", 1.0, false, "frames with a wrong checksum"},
    {FaultKind::kSplit, "split", 1.0, false, "each frame in three pieces, 150 ms apart"},
    {FaultKind::kCutOff, "cutoff", 1.0, false, "each frame loses its tail"},
    {FaultKind::kRevision, "revision", 1.0, false, "an unsupported revision or interface level"},
    {FaultKind::kSettings, "settings", 1.0, false, "the raw-EEG settings frame (A-1000)"},
    {FaultKind::kRange, "range", 1.0, false, "a value the monitor cannot measure"},
    {FaultKind::kNak, "nak", 1.0, false, "commands refused as not understood"},
    {FaultKind::kVolumeBack, "volume-back", 0.0, true, "the volume total drops by 1 ml"},
    {FaultKind::kReboot, "reboot", 5.0, true,
     "restarts: silent for D seconds (5), then as at power-on"},
    {FaultKind::kAlarm, "alarm", 30.0, false, "the pump alarms and stops until cleared at S+D"},
    {FaultKind::kStall, "stall", 0.0, true, "the pump stops by itself"},
    {FaultKind::kOcclusion, "occlusion", 30.0, false,
     "nothing delivered, alarm after 3 s, cleared at S+D"},
    {FaultKind::kKeypad, "keypad", 10.0, false, "keypad control: STOP and rate changes refused"},
    {FaultKind::kUnseated, "unseated", 10.0, false, "syringe not seated: start refused"},
    {FaultKind::kBattery, "battery", 60.0, false, "the pump reports a low battery"},
}};

// The longest time a plan takes: ten days of device time.
constexpr double kLongest_s = 864000.0;

bool ParseSeconds(std::string_view text, double& seconds) {
  if (text.empty()) {
    return false;
  }
  const char* end = text.data() + text.size();
  const auto [stop, result] = std::from_chars(text.data(), end, seconds);
  return result == std::errc() && stop == end && std::isfinite(seconds) && seconds >= 0.0 &&
         seconds <= kLongest_s;
}

std::int64_t ToMs(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

const FaultKindName& EntryOf(FaultKind kind) {
  for (const FaultKindName& entry : kNames) {
    if (entry.kind == kind) {
      return entry;
    }
  }
  return kNames[0];
}

}  // namespace

std::span<const FaultKindName> FaultKindNames() {
  return kNames;
}

std::optional<FaultKind> FindFaultKind(std::string_view name) {
  for (const FaultKindName& entry : kNames) {
    if (entry.name == name) {
      return entry.kind;
    }
  }
  return std::nullopt;
}

std::string_view FaultName(FaultKind kind) {
  return EntryOf(kind).name;
}

bool ParseFault(std::string_view text, Fault& fault, std::string& error) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) {
    error = "'" + std::string(text) + "' has no '@SECONDS'";
    return false;
  }
  const std::optional<FaultKind> kind = FindFaultKind(text.substr(0, at));
  if (!kind) {
    error = "'" + std::string(text.substr(0, at)) + "' is not a fault";
    return false;
  }
  const std::string_view times = text.substr(at + 1);
  const std::size_t plus = times.find('+');
  double start_s = 0.0;
  double duration_s = EntryOf(*kind).defaultDuration_s;
  if (!ParseSeconds(times.substr(0, plus), start_s) ||
      (plus != std::string_view::npos && !ParseSeconds(times.substr(plus + 1), duration_s))) {
    error = "'" + std::string(times) + "' is not SECONDS or SECONDS+DURATION";
    return false;
  }
  fault = Fault{*kind, ToMs(start_s), ToMs(start_s) + ToMs(duration_s), false};
  return true;
}

bool CFaultPlan::Active(FaultKind kind, std::int64_t now_ms) const {
  for (const Fault& fault : faults_) {
    if (fault.kind == kind && now_ms >= fault.start_ms && now_ms < fault.end_ms) {
      return true;
    }
  }
  return false;
}

std::optional<Fault> CFaultPlan::TakeDue(FaultKind kind, std::int64_t now_ms) {
  for (Fault& fault : faults_) {
    if (fault.kind == kind && !fault.fired && now_ms >= fault.start_ms) {
      fault.fired = true;
      return fault;
    }
  }
  return std::nullopt;
}

}  // namespace devsim
