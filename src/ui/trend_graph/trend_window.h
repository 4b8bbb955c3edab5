// TrendWindow: which stretch of session time the trend panes show. The session view always
// shows the last fifteen minutes up to the newest sample; a picture of a recording may end at
// a chosen second, span another length, or cover the whole session.
#pragma once

#include <cstdint>
#include <optional>

struct TrendWindow {
  static constexpr std::int32_t kLiveLength_s = 900;

  // Length of the window before its end; 0 shows everything from session time 0.
  std::int32_t length_s = kLiveLength_s;
  // The window's end; without one, the time of the newest sample.
  std::optional<std::int32_t> end_s;
};
