#include "devsim/aspect_a1000_emulator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "devices/monitors/aspect_a1000_protocol.h"

namespace devsim {
namespace {

constexpr std::array<ValueSpec, 10> kValues = {{
    {"revision", "3.12", "host revision: 3.12 or 2.51 (any other text is sent as it is)"},
    {"interval", "1", "seconds between frames"},
    {"bis", "45", "BIS"},
    {"sef", "15", "spectral edge frequency, Hz"},
    {"mef", "8", "median frequency, Hz"},
    {"sr", "0", "suppression ratio, %"},
    {"sqi", "95", "BIS quality, %"},
    {"emg", "30", "EMG, dB"},
    {"artefact12", "0", "artefact word of Channel12 (decimal)"},
    {"artefact34", "0", "artefact word of Channel34 (decimal)"},
}};

constexpr std::array<FaultKind, 7> kFaults = {
    FaultKind::kSilence, FaultKind::kGarbage,  FaultKind::kChecksum, FaultKind::kSplit,
    FaultKind::kCutOff,  FaultKind::kRevision, FaultKind::kSettings};

constexpr std::string_view kUnsupportedRevision = "9.99";
constexpr std::size_t kBisQualitySlot = 0;
constexpr std::size_t kEmgSlot = 23;
constexpr double kShortestInterval_s = 0.1;

std::array<char, aspect_a1000::kRevisionSize> RevisionChars(std::string_view text) {
  std::array<char, aspect_a1000::kRevisionSize> chars;
  chars.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), chars.size()), chars.begin());
  return chars;
}

std::uint32_t Word(double value) {
  return value <= 0.0 ? 0u : static_cast<std::uint32_t>(std::min(value, 4294967295.0));
}

}  // namespace

CAspectA1000Emulator::CAspectA1000Emulator(EmulatorSetup setup)
    : CDeviceEmulator(std::move(setup), DeviceLine{19200, 10}) {}

std::span<const ValueSpec> CAspectA1000Emulator::Values() const {
  return kValues;
}

std::span<const FaultKind> CAspectA1000Emulator::Faults() const {
  return kFaults;
}

void CAspectA1000Emulator::Tick(std::int64_t now_ms) {
  if (now_ms < nextFrame_ms_) {
    return;
  }
  SendFrame(BuildFrame(now_ms), now_ms);
  const double interval_s = std::max(Number("interval", now_ms), kShortestInterval_s);
  nextFrame_ms_ = std::max(nextFrame_ms_ + static_cast<std::int64_t>(interval_s * 1000.0), now_ms);
}

std::vector<std::uint8_t> CAspectA1000Emulator::BuildFrame(std::int64_t now_ms) const {
  if (FaultActive(FaultKind::kSettings, now_ms)) {
    return aspect_a1000::EncodeSettingsFrame();
  }
  aspect_a1000::ProcessedFrame frame;
  const std::string revision = FaultActive(FaultKind::kRevision, now_ms)
                                   ? std::string(kUnsupportedRevision)
                                   : Text("revision", now_ms);
  frame.revision = RevisionChars(revision);
  frame.artefacts[aspect_a1000::kChannel12] = Word(Number("artefact12", now_ms));
  frame.artefacts[aspect_a1000::kChannel34] = Word(Number("artefact34", now_ms));
  const aspect_a1000::VariableSlots slots =
      aspect_a1000::SlotsOf(aspect_a1000::RevisionIndexOf(frame.revision));
  const std::array<std::pair<std::size_t, std::string_view>, 6> filled = {{
      {slots.bis, "bis"},
      {slots.sef, "sef"},
      {slots.mef, "mef"},
      {slots.suppressionRatio, "sr"},
      {kBisQualitySlot, "sqi"},
      {kEmgSlot, "emg"},
  }};
  for (std::size_t channel = 0; channel < aspect_a1000::kChannelCount; ++channel) {
    for (const auto& [slot, name] : filled) {
      frame.values[channel * aspect_a1000::kVariableCount + slot] =
          static_cast<float>(Number(name, now_ms));
    }
  }
  std::vector<std::uint8_t> bytes = aspect_a1000::EncodeProcessedFrame(frame);
  if (FaultActive(FaultKind::kChecksum, now_ms)) {
    bytes[aspect_a1000::kProcessedFrameSize - 2] ^= 0x01;
  }
  return bytes;
}

}  // namespace devsim
