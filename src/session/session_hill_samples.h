// The session's sample history as the Hill-curve estimation reads it: oldest first, with the
// fitted values written back into the samples.
//
// Threads: as CSampleHistory; the walk holds the history's semaphore, so the visitor never
// takes another lock.
#pragma once

#include "closedloop/hill_sample_source.h"
#include "session/sample_history.h"

class CSessionHillSamples final : public HillSampleSource {
 public:
  explicit CSessionHillSamples(CSampleHistory& history) : history_(history) {}

  std::size_t Count() const override { return history_.Count(); }
  void VisitOldestFirst(const SampleVisitor& visitor) override;

 private:
  CSampleHistory& history_;
};
