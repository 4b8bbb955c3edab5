// The codes a session posts to its views through the user interface — what changed and must be
// shown anew — and the update hints a view refreshes by. A view takes a posted code as a hint.
// Every layer that posts or reads one takes it from here.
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

// The update hints of a session's views (a bit set; 0 means everything): which parts of the
// form a refresh redraws.
namespace view_hint {
inline constexpr unsigned kAll = 0x0000;
inline constexpr unsigned kFunctionKeys = 0x0001;
inline constexpr unsigned kEnabling = 0x0002;
inline constexpr unsigned kLampsOnly = 0x0004;
inline constexpr unsigned kPrompt = 0x0008;
inline constexpr unsigned kClocks = 0x0010;
inline constexpr unsigned kTargets = 0x0020;
inline constexpr unsigned kValues = 0x0040;
inline constexpr unsigned kPumpRate = 0x0080;
inline constexpr unsigned kStoreInterval = 0x0100;
inline constexpr unsigned kGraphs = 0x0200;
inline constexpr unsigned kBayes = 0x4000;
}  // namespace view_hint
