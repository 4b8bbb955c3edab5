#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace cli {

ProgressBar::ProgressBar(std::ostream& err, bool allowed, bool atOnce)
    : err_(err), allowed_(allowed), atOnce_(atOnce) {}

void ProgressBar::Show(std::uint32_t elapsedMs, std::int32_t second, std::int32_t lastSecond) {
  if (!allowed_ || (!atOnce_ && elapsedMs <= kQuietMs)) {
    return;
  }
  const std::string text = Format(second, lastSecond);
  if (text == shown_) {
    return;
  }
  shown_ = text;
  err_ << '\r' << text << std::flush;
}

void ProgressBar::Finish() {
  if (!shown_.empty()) {
    err_ << '\n' << std::flush;
    shown_.clear();
  }
}

std::string ProgressBar::Format(std::int32_t second, std::int32_t lastSecond) {
  const double total = std::max<std::int32_t>(lastSecond, 1);
  const double fraction = std::clamp(second / total, 0.0, 1.0);
  const auto filled = static_cast<std::size_t>(fraction * kBarWidth);
  std::string bar = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %3d%%  %d/%d s", static_cast<int>(fraction * 100),
                std::clamp(second, 0, lastSecond), lastSecond);
  return bar + numbers;
}

}  // namespace cli
