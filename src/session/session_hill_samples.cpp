#include "session/session_hill_samples.h"

void CSessionHillSamples::VisitOldestFirst(const SampleVisitor& visitor) {
  history_.ForEachOldestFirstMutable([&visitor](SampleRecord& record) {
    return visitor(record.time, SampleValues(record.values));
  });
}
