#include "session/replay/replay_gap_watch.h"

#include <algorithm>
#include <cstdio>

void ReplayGapWatch::Reset(std::int32_t start_s) {
  lastRecord_s_ = start_s;
  reportedGapEnd_s_.reset();
}

void ReplayGapWatch::RecordApplied(std::int32_t time_s) {
  // A record earlier than the one before (the recorded time ran back) opens no gap of its own.
  lastRecord_s_ = std::max(lastRecord_s_, time_s);
}

std::optional<ReplayGap> ReplayGapWatch::NewGap(std::int32_t next_s, std::int32_t storeInterval_s) {
  const std::int64_t allowed = static_cast<std::int64_t>(std::max(storeInterval_s, 0)) + kMargin_s;
  if (static_cast<std::int64_t>(next_s) - lastRecord_s_ <= allowed || reportedGapEnd_s_ == next_s) {
    return std::nullopt;
  }
  reportedGapEnd_s_ = next_s;
  return ReplayGap{lastRecord_s_, next_s};
}

std::string ReplayGapWatch::Text(const ReplayGap& gap) {
  char text[120];
  std::snprintf(text, sizeof text,
                "Gap in the recording: no record from second %ld to second %ld (%lld s)",
                static_cast<long>(gap.from_s), static_cast<long>(gap.to_s),
                static_cast<long long>(gap.Length()));
  return text;
}

std::string ReplayGapWatch::BeyondRangeText(std::int32_t time_s) {
  char text[120];
  std::snprintf(text, sizeof text,
                "Record at second %ld lies beyond the range of the session clock: the replay "
                "ends here",
                static_cast<long>(time_s));
  return text;
}

std::uint32_t ReplayGapWatch::MsUntil(std::int32_t now_s, std::int32_t second,
                                      std::uint32_t msToNextSecond) {
  if (second <= now_s) {
    return 0;
  }
  const std::int64_t wholeSeconds = static_cast<std::int64_t>(second) - now_s - 1;
  const std::int64_t ms = wholeSeconds * 1000 + msToNextSecond;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, kLongestWaitMs));
}
