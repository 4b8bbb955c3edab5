#include "session/sample_history.h"

#include <new>

// Holds the history's semaphore for one step of a reader or writer.
class CSampleHistory::Guard {
 public:
  explicit Guard(platform::Semaphore& semaphore) : semaphore_(semaphore) {
    semaphore_.Wait(platform::kInfinite);
  }
  ~Guard() { semaphore_.Release(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  platform::Semaphore& semaphore_;
};

bool CSampleHistory::Append(const SampleRecord& record) {
  Guard guard(semaphore_);
  try {
    records_.push_back(record);
    return true;
  } catch (const std::bad_alloc&) {
    if (records_.empty()) {
      return false;
    }
    // Reuse the oldest record's node: moving it to the tail allocates nothing.
    records_.splice(records_.end(), records_, records_.begin());
    records_.back() = record;
    return true;
  }
}

std::size_t CSampleHistory::Count() const {
  Guard guard(semaphore_);
  return records_.size();
}

std::optional<SampleRecord> CSampleHistory::Newest(std::size_t back) const {
  Guard guard(semaphore_);
  if (back >= records_.size()) {
    return std::nullopt;
  }
  auto it = records_.rbegin();
  for (std::size_t i = 0; i < back; ++i) {
    ++it;
  }
  return *it;
}

void CSampleHistory::ForEachOldestFirst(
    const std::function<bool(const SampleRecord&)>& visitor) const {
  Guard guard(semaphore_);
  for (const SampleRecord& record : records_) {
    if (!visitor(record)) {
      return;
    }
  }
}

void CSampleHistory::ForEachOldestFirstMutable(const std::function<bool(SampleRecord&)>& visitor) {
  Guard guard(semaphore_);
  for (SampleRecord& record : records_) {
    if (!visitor(record)) {
      return;
    }
  }
}

void CSampleHistory::ForEachNewestFirst(
    const std::function<bool(const SampleRecord&)>& visitor) const {
  Guard guard(semaphore_);
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    if (!visitor(*it)) {
      return;
    }
  }
}

void CSampleHistory::SetSampleEvent(std::size_t index) {
  if (index < events_.size()) {
    events_[index].Set();
  }
}

void CSampleHistory::Clear() {
  {
    Guard guard(semaphore_);
    records_.clear();
  }
  for (platform::Event& event : events_) {
    event.Reset();
  }
}
