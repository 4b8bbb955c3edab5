// The codes a session posts to its views through the user interface: what changed and must be
// shown anew. Every layer that posts or reads one takes it from here.
#pragma once

namespace view_code {
inline constexpr int kRefreshAll = 0;
inline constexpr int kPauseStarted = 3;
// The prompt area changed: read the texts, buttons and value entry again.
inline constexpr int kPrompt = 8;
inline constexpr int kTargetModeChanged = 35;
inline constexpr int kMonitorValues = 64;
inline constexpr int kPauseEnded = 131;
// One infusion step was handed to the pump and the model.
inline constexpr int kInfusionStep = 224;
}  // namespace view_code
