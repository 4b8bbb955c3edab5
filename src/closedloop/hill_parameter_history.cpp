#include "closedloop/hill_parameter_history.h"

void CHillParameterHistory::Add(std::int32_t time, const HillParameters& parameters) {
  const std::lock_guard lock(mutex_);
  entries_.push_back({time, parameters});
}

std::size_t CHillParameterHistory::Count() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<HillParameterHistoryEntry> CHillParameterHistory::Newest() const {
  const std::lock_guard lock(mutex_);
  if (entries_.empty()) {
    return std::nullopt;
  }
  return entries_.back();
}

std::vector<HillParameterHistoryEntry> CHillParameterHistory::Entries() const {
  const std::lock_guard lock(mutex_);
  return entries_;
}

void CHillParameterHistory::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
}
