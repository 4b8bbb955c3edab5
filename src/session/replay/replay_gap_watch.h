// ReplayGapWatch: notices where a recording jumps over time. A recording holds a line at least
// every store interval and at every infusion step; a record whose time lies further than one
// store interval and a margin after the record before it (or after the start of the replay)
// stands after a gap: the recording was stopped, its clock jumped, or the time column was
// damaged in a way its checksum did not catch (10^6 s, 2^31 - 1). A replay says so, a replay
// on a virtual clock moves over the gap at once, and a Calculation session stores no lines
// for it unless asked to.
//
// Also the wait of a replay loop until a session second: the milliseconds until the relative
// time reaches it.
//
// Threads: no lock; the replay loop's thread only. Pure: no clock, no file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ReplayGap {
  std::int32_t from_s = 0;  // the time of the record before the gap (or the replay's start)
  std::int32_t to_s = 0;    // the time of the record after it
  std::int64_t Length() const { return static_cast<std::int64_t>(to_s) - from_s; }
};

class ReplayGapWatch {
 public:
  // Seconds beyond one store interval that a recording may leave between two lines.
  static constexpr std::int32_t kMargin_s = 60;
  // The last second a record may stand at: the session clock counts seconds in 32 bits, and a
  // Calculation session stores lines for a while after the last record.
  static constexpr std::int32_t kLastReplayableSecond = 0x7FFFFFFF - 86400;
  // The longest single wait of a replay loop; a longer one is waited in pieces.
  static constexpr std::uint32_t kLongestWaitMs = 0x7FFFFFFFu;

  // The replay starts at session second `start_s`; no gap has been seen.
  void Reset(std::int32_t start_s);
  // A record of time `time_s` was applied.
  void RecordApplied(std::int32_t time_s);
  // The gap before the next record, at `next_s`, the first time it is asked for; nothing when
  // the record follows closely enough or its gap was given before.
  std::optional<ReplayGap> NewGap(std::int32_t next_s, std::int32_t storeInterval_s);

  // "Gap in the recording: no record from second 120 to second 1000120 (1000000 s)".
  static std::string Text(const ReplayGap& gap);

  // "Record at second 2147483647 lies beyond the range of the session clock: the replay ends
  // here".
  static std::string BeyondRangeText(std::int32_t time_s);

  // The milliseconds until the relative time, `now_s` at the moment, reaches `second`, when
  // the wall clock starts its next second in `msToNextSecond` (1..1000): 0 when it has; at
  // most kLongestWaitMs.
  static std::uint32_t MsUntil(std::int32_t now_s, std::int32_t second,
                               std::uint32_t msToNextSecond);

 private:
  std::int32_t lastRecord_s_ = 0;
  std::optional<std::int32_t> reportedGapEnd_s_;
};
