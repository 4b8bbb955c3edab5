#include "devsim/fault_plan.h"

#include <array>
#include <charconv>
#include <cmath>

namespace devsim {
namespace {

constexpr std::array<FaultKindName, 16> kNames = {{
    {FaultKind::kSilence, "silence", 20.0, false},
    {FaultKind::kGarbage, "garbage", 1.0, false},
    {FaultKind::kChecksum, "checksum", 1.0, false},
    {FaultKind::kSplit, "split", 1.0, false},
    {FaultKind::kCutOff, "cutoff", 1.0, false},
    {FaultKind::kRevision, "revision", 1.0, false},
    {FaultKind::kSettings, "settings", 1.0, false},
    {FaultKind::kRange, "range", 1.0, false},
    {FaultKind::kNak, "nak", 1.0, false},
    {FaultKind::kVolumeBack, "volume-back", 0.0, true},
    {FaultKind::kReboot, "reboot", 5.0, true},
    {FaultKind::kAlarm, "alarm", 30.0, false},
    {FaultKind::kStall, "stall", 0.0, true},
    {FaultKind::kOcclusion, "occlusion", 30.0, false},
    {FaultKind::kKeypad, "keypad", 10.0, false},
    {FaultKind::kUnseated, "unseated", 10.0, false},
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
