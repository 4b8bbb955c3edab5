// The session's samples: one SampleRecord per monitor update and per infusion step, oldest
// first, kept until the session is reset. The closed-loop controller and the estimators read
// them without removing any; the control thread appends.
//
// The history is guarded by one one-count semaphore (a lock that no thread owns). Beside it
// stand eleven manual-reset events, one per closed-loop variable, that the sampler sets when a
// sample carries a new value of that variable; a reader waits on them and resets the ones it
// has dealt with.
//
// Threads: every operation may be called from any thread. The visitors of ForEachOldestFirst,
// ForEachOldestFirstMutable and ForEachNewestFirst run with the history's semaphore held: they
// must not take another lock of the session or call back into the history.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>

#include "platform/event.h"
#include "platform/semaphore.h"

// One sample: its session time and 22 values by position.
struct SampleRecord {
  static constexpr std::size_t kValueCount = 22;

  // Positions of the values.
  static constexpr std::size_t kPlasma = 0;
  static constexpr std::size_t kNibpMean = 1;
  static constexpr std::size_t kBis = 2;
  static constexpr std::size_t kSef = 3;
  static constexpr std::size_t kMef = 4;
  static constexpr std::size_t kNibpDiastolic = 5;
  static constexpr std::size_t kNibpSystolic = 6;
  static constexpr std::size_t kEffectSite = 7;
  static constexpr std::size_t kEmg = 8;
  static constexpr std::size_t kAnalgesiaTrend = 9;
  static constexpr std::size_t kAnalgesiaIndex = 10;
  static constexpr std::size_t kTarget = 11;
  static constexpr std::size_t kBpTarget = 12;
  static constexpr std::size_t kBisTarget = 13;
  // Companion values 14..21: the sampler clears 14, 15 and 19; the Hill-curve estimation
  // writes its fitted values at 12..15 and 19.
  static constexpr std::size_t kFirstCompanion = 14;

  std::int32_t time = 0;
  std::array<float, kValueCount> values{};

  float& operator[](std::size_t position) { return values[position]; }
  float operator[](std::size_t position) const { return values[position]; }
};

class CSampleHistory {
 public:
  // One event per closed-loop variable index 0..10.
  static constexpr std::size_t kEventCount = 11;

  CSampleHistory() = default;
  CSampleHistory(const CSampleHistory&) = delete;
  CSampleHistory& operator=(const CSampleHistory&) = delete;

  // Appends at the tail. When no memory is left for a new record the oldest one is reused;
  // when there is none either, the sample is dropped (false).
  bool Append(const SampleRecord& record);

  std::size_t Count() const;
  // The record `back` places before the newest (0: the newest); empty when there are fewer.
  std::optional<SampleRecord> Newest(std::size_t back = 0) const;
  // Walks the records while the visitor returns true.
  void ForEachOldestFirst(const std::function<bool(const SampleRecord&)>& visitor) const;
  void ForEachNewestFirst(const std::function<bool(const SampleRecord&)>& visitor) const;
  // The same walk, oldest first, for a reader that writes its results into the records (the
  // Hill-curve fit stores its fitted values there).
  void ForEachOldestFirstMutable(const std::function<bool(SampleRecord&)>& visitor);

  // The manual-reset event of closed-loop variable `index` (0..10).
  platform::Event& SampleEvent(std::size_t index) { return events_.at(index); }
  void SetSampleEvent(std::size_t index);

  // Deletes every record and resets every event.
  void Clear();

 private:
  class Guard;

  mutable platform::Semaphore semaphore_{1, 1};
  std::list<SampleRecord> records_;
  std::array<platform::Event, kEventCount> events_{
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}};
};
