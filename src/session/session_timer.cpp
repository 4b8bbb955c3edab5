// The work of the 250 ms user-interface timer: the values, the rotating device status line,
// the graphs and the estimator's model age.
#include <algorithm>

#include "session/peloran_doc.h"

namespace {

constexpr std::uint16_t kGraphTicks = 20;
constexpr std::uint16_t kModelAgeTicks = 8;
constexpr std::uint8_t kStatusTicks = 16;
constexpr std::array<std::string_view, CPeloranDoc::kDeviceCount> kDefaultStatusTexts = {
    " Pump OK", "AS/3 OK", " Ax000 OK", "Anemon OK"};
constexpr std::size_t kPumpDevice = 0;

// The next device to show: the next one with a non-zero code when there is one, else simply
// the next.
int NextStatusDevice(int current,
                     const std::array<std::int16_t, CPeloranDoc::kDeviceCount>& codes) {
  const int count = static_cast<int>(codes.size());
  const bool anyProblem =
      std::any_of(codes.begin(), codes.end(), [](std::int16_t code) { return code != 0; });
  int next = current;
  for (int step = 0; step < count; ++step) {
    next = (next + 1 + count) % count;
    if (!anyProblem || codes[static_cast<std::size_t>(next)] != 0) {
      return next;
    }
  }
  return next;
}

}  // namespace

void CPeloranDoc::OnSessionTimer() {
  const std::optional<std::uint16_t> ticks = sessionClock_.TimerTick();
  if (!ticks) {
    return;
  }
  RotateDeviceStatus();
  ui_.UpdateViews(kHintValues);
  if (*ticks % kGraphTicks == 0) {
    ui_.UpdateViews(kHintGraphs);
  }
  if (IsBayesOn() && *ticks % kModelAgeTicks == 0) {
    UpdateModelAge();
  }
}

void CPeloranDoc::RotateDeviceStatus() {
  std::array<std::int16_t, kDeviceCount> codes{};
  std::array<std::string, kDeviceCount> texts;
  {
    std::lock_guard lock(statusMutex_);
    if (statusCounter_++ % kStatusTicks != 0) {
      return;
    }
  }
  for (std::size_t device = 0; device < kDeviceCount; ++device) {
    texts[device] = kDefaultStatusTexts[device];
  }
  // Before the run-mode bits are set the requested mode tells whether devices are in use.
  std::uint32_t mode = system_mode::RunMode(GetSystemMode());
  if (mode == 0) {
    mode = requestedMode_.load();
  }
  if (mode == system_mode::kReal) {
    codes[kPumpDevice] = GetPump().GetStatus(texts[kPumpDevice]);
    for (std::size_t device = kPumpDevice + 1; device < kDeviceCount; ++device) {
      codes[device] = GetMonitorStatus(device, texts[device]);
    }
  }
  {
    std::lock_guard lock(statusMutex_);
    deviceCodes_ = codes;
    statusIndex_ = NextStatusDevice(statusIndex_, codes);
    statusText_ = texts[static_cast<std::size_t>(statusIndex_)].substr(0, kStatusTextLength);
  }
  ui_.UpdateViews(kHintDeviceStatus);
}
