// TimeAxis: the time window of a trend pane and the spacing of its time ticks, in session
// seconds. The window ends at the newest sample (at 900 s while there is none, or while the
// newest one is at 0) and reaches back fifteen minutes, never before 0. Ticks are one minute
// apart while at most ten of them span the window, then five minutes, fifteen, thirty, and
// beyond that doubled and made 2.5 times larger in turn until at most ten remain; the window
// is then widened to whole ticks at both ends.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/trend_graph/trend_window.h"

struct TimeAxis {
  static constexpr std::int64_t kEmptyEnd_s = 900;
  static constexpr std::int64_t kMostTicks = 10;

  // Held wide, so that rounding the end of a late window up to a whole tick cannot overflow.
  std::int64_t start_s = 0;
  std::int64_t end_s = kEmptyEnd_s;
  std::int64_t step_s = 300;

  // `newest_s`: the time of the newest sample, if there is one.
  static TimeAxis For(std::optional<std::int32_t> newest_s, const TrendWindow& window);

  // The tick spacing for a window `span_s` long.
  static std::int64_t TickStep(std::int64_t span_s);

  std::int64_t TickCount() const { return (end_s - start_s) / step_s + 1; }
};
