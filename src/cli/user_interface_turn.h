// The turn of a headless session's user-interface thread: how long it waits for the session
// before it looks at Ctrl-C and the progress again, and the window program's session timer it
// calls in the view's place.
//
// Threads: constants.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "session/session_clock.h"

namespace cli::user_interface_turn {

// Real milliseconds on the wall clock.
inline constexpr std::uint32_t kRealMs = 20;
// Session milliseconds on a virtual clock, where the session wakes the thread whenever it has
// something for the user: the turn only paces the progress display and the look at Ctrl-C.
inline constexpr std::uint32_t kVirtualMs = 60000;
// The view's timer that refreshes the values and rotates the status line.
inline constexpr std::uint32_t kSessionTimerMs = CSessionClock::kTimerPeriodMs;

// The turn on `clock`, the session's.
inline std::uint32_t TurnMs(platform::Clock& clock) {
  return clock.GetLockstep() != nullptr ? kVirtualMs : kRealMs;
}

}  // namespace cli::user_interface_turn
