#include "devsim/anemon_emulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace devsim {
namespace {

constexpr std::array<ValueSpec, 7> kValues = {{
    {"index", "45", "current analgesia index"},
    {"trend", "50", "analgesia index trend"},
    {"hr", "72", "heart rate, 1/min"},
    {"field", "0000", "the fourth field (not read by the program)"},
    {"event", "", "event text, up to four characters"},
    {"baud", "9600", "line speed, for pacing the lines"},
    {"interval", "1", "seconds between lines"},
}};

constexpr std::array<FaultKind, 5> kFaults = {FaultKind::kSilence, FaultKind::kGarbage,
                                              FaultKind::kSplit, FaultKind::kCutOff,
                                              FaultKind::kRange};

constexpr int kOutOfRangeHeartRate = 301;
constexpr std::size_t kLongestEvent = 4;
constexpr std::size_t kLongestField = 16;
constexpr double kShortestInterval_s = 0.1;

// Three digits, as the monitor writes its numbers.
int ThreeDigits(double value) {
  return static_cast<int>(std::clamp(std::lround(value), 0L, 999L));
}

// A text field without the bytes that would break the line apart.
std::string Field(std::string text, std::size_t longest) {
  text.resize(std::min(text.size(), longest));
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') {
      c = ' ';
    }
  }
  return text;
}

DeviceLine LineOf(const EmulatorSetup& setup) {
  const double baud = setup.values.Number({kValues.data(), kValues.size()}, "baud", 0);
  return DeviceLine{std::clamp(std::lround(baud), 110L, 256000L), 10};
}

}  // namespace

CAnemonEmulator::CAnemonEmulator(EmulatorSetup setup)
    : CDeviceEmulator(std::move(setup), LineOf(setup)) {}

std::span<const ValueSpec> CAnemonEmulator::Values() const {
  return kValues;
}

std::span<const FaultKind> CAnemonEmulator::Faults() const {
  return kFaults;
}

void CAnemonEmulator::Tick(std::int64_t now_ms) {
  if (now_ms < nextLine_ms_) {
    return;
  }
  const std::string line = BuildLine(now_ms);
  SendFrame({line.begin(), line.end()}, now_ms);
  const double interval_s = std::max(Number("interval", now_ms), kShortestInterval_s);
  nextLine_ms_ = std::max(nextLine_ms_ + static_cast<std::int64_t>(interval_s * 1000.0), now_ms);
}

std::string CAnemonEmulator::BuildLine(std::int64_t now_ms) const {
  const int heartRate = FaultActive(FaultKind::kRange, now_ms) ? kOutOfRangeHeartRate
                                                               : ThreeDigits(Number("hr", now_ms));
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%03d\t%03d\t%03d\t", ThreeDigits(Number("index", now_ms)),
                ThreeDigits(Number("trend", now_ms)), heartRate);
  return std::string(numbers) + Field(Text("field", now_ms), kLongestField) + "\t" +
         Field(Text("event", now_ms), kLongestEvent) + "\r\n";
}

}  // namespace devsim
