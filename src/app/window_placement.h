// The main window's placement record, written to the settings store ("Window Settings" /
// "WindowPos") when the main window closes: flags (2 when maximised), the show command, the
// minimised and maximised positions and the normal rectangle, as
// "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d".
//
// Threads: pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace window_placement {

inline constexpr std::string_view kSection = "Window Settings";
inline constexpr std::string_view kName = "WindowPos";

// Show commands as the record has always held them.
inline constexpr unsigned kShowNormal = 1;
inline constexpr unsigned kShowMinimized = 2;
inline constexpr unsigned kShowMaximized = 3;
inline constexpr unsigned kRestoreToMaximized = 2;

struct Placement {
  bool maximized = false;
  unsigned showCommand = kShowNormal;
  int minX = -1;
  int minY = -1;
  int maxX = -1;
  int maxY = -1;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

std::string Format(const Placement& placement);

}  // namespace window_placement
