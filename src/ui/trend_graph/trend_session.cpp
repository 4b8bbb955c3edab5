#include "ui/trend_graph/trend_session.h"

#include <algorithm>

namespace trend_graph {

std::optional<std::int32_t> NewestHistoryTime(const CSampleHistory& history) {
  const std::optional<SampleRecord> newest = history.Newest();
  if (!newest) {
    return std::nullopt;
  }
  return newest->time;
}

void CopyHistorySamples(const CSampleHistory& history, std::int64_t start_s,
                        std::vector<SampleRecord>& samples) {
  samples.clear();
  history.ForEachNewestFirst([&](const SampleRecord& sample) {
    samples.push_back(sample);
    return sample.time >= start_s;
  });
  std::reverse(samples.begin(), samples.end());
}

}  // namespace trend_graph
