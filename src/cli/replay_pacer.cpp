#include "cli/replay_pacer.h"

#include <utility>

namespace cli {

ReplayPacer::ReplayPacer(platform::Clock& clock, std::function<void()> onStopDue)
    : clock_(clock), onStopDue_(std::move(onStopDue)) {}

void ReplayPacer::SleepMs(std::uint32_t ms) {
  if (stopDue_.load() || (stopTest_ && stopTest_())) {
    if (!stopDue_.exchange(true) && onStopDue_) {
      onStopDue_();
    }
    if (!released_.Wait(0)) {
      released_.Wait(platform::kInfinite);
      return;
    }
  }
  clock_.SleepMs(ms);
}

}  // namespace cli
