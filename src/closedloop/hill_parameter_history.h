// The course of one variable's Hill curve during a session: every curve the closed loop was
// given, with the session second it was given, oldest first. The session keeps one history for
// BIS and one for the mean blood pressure; the views draw them.
//
// Threads: every operation may be called from any thread (the estimator thread adds, the
// user-interface thread reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "pk/hill_parameters.h"

struct HillParameterHistoryEntry {
  std::int32_t time = 0;  // session seconds
  HillParameters parameters;
};

class CHillParameterHistory {
 public:
  CHillParameterHistory() = default;
  CHillParameterHistory(const CHillParameterHistory&) = delete;
  CHillParameterHistory& operator=(const CHillParameterHistory&) = delete;

  void Add(std::int32_t time, const HillParameters& parameters);
  std::size_t Count() const;
  std::optional<HillParameterHistoryEntry> Newest() const;
  // A copy of every entry, oldest first.
  std::vector<HillParameterHistoryEntry> Entries() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<HillParameterHistoryEntry> entries_;
};
