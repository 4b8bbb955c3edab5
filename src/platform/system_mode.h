// The session's 32-bit state word and the named bits every part tests. The run mode is always
// compared as the whole masked value: Track sets both the Simulation and the Real bit.
#pragma once

#include <cstdint>

namespace system_mode {

inline constexpr std::uint32_t kTargetMode = 0x0003;
inline constexpr std::uint32_t kPlasmaSteering = 0x0001;
inline constexpr std::uint32_t kEffectSiteSteering = 0x0002;
inline constexpr std::uint32_t kManualMode = 0x0003;
inline constexpr std::uint32_t kClosedLoopCapable = 0x0004;
inline constexpr std::uint32_t kInductionPhase = 0x0018;
inline constexpr std::uint32_t kInductionRise = 0x0008;
inline constexpr std::uint32_t kInductionMaintaining = 0x0010;
inline constexpr std::uint32_t kInductionCalculating = 0x0018;
inline constexpr std::uint32_t kClosedLoopOn = 0x0020;
inline constexpr std::uint32_t kRunModeMask = 0x10C0;
inline constexpr std::uint32_t kSimulation = 0x0040;
inline constexpr std::uint32_t kReal = 0x0080;
inline constexpr std::uint32_t kTrack = 0x00C0;
inline constexpr std::uint32_t kCalculation = 0x1000;
inline constexpr std::uint32_t kClosedLoopTogglePending = 0x0100;
inline constexpr std::uint32_t kStarting = 0x0200;
inline constexpr std::uint32_t kRunning = 0x0400;
inline constexpr std::uint32_t kConfigured = 0x0800;

constexpr std::uint32_t RunMode(std::uint32_t word) {
  return word & kRunModeMask;
}
constexpr std::uint32_t TargetMode(std::uint32_t word) {
  return word & kTargetMode;
}
constexpr bool IsReplay(std::uint32_t word) {
  return RunMode(word) == kTrack || RunMode(word) == kCalculation;
}

}  // namespace system_mode
