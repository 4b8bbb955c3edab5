// The session document as the closed-loop controller and the Bayesian estimator see it.
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/eeg_monitor_reading.h"
#include "session/peloran_doc.h"

namespace {

bool IsHillRow(int row) {
  return row >= 0 && row < kHillTableRows;
}

}  // namespace

float CPeloranDoc::GetMaxConcentration() const {
  return static_cast<float>(model_.maxConcentration);
}

std::int32_t CPeloranDoc::GetClosedLoopVariableMask() const {
  return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(tables_.variableMask)).load();
}

void CPeloranDoc::AddClosedLoopVariableBits(std::int32_t bits) {
  std::atomic_ref<std::int32_t>(tables_.variableMask).fetch_or(bits);
}

HillParameters CPeloranDoc::GetActiveHillRow(int row) const {
  if (!IsHillRow(row)) {
    return HillParameters{};
  }
  std::lock_guard lock(hillMutex_);
  return tables_.active[static_cast<std::size_t>(row)];
}

void CPeloranDoc::SetActiveHillRow(int row, const HillParameters& curve) {
  if (!IsHillRow(row)) {
    return;
  }
  std::lock_guard lock(hillMutex_);
  tables_.active[static_cast<std::size_t>(row)] = curve;
}

EegReading CPeloranDoc::ReadEegMonitor() const {
  return ReadEegReading(devices_.GetEegMonitor());
}

void CPeloranDoc::ForEachSampleValueNewestFirst(int index,
                                                const std::function<bool(float)>& visitor) const {
  if (index < 0 || index >= static_cast<int>(SampleRecord::kValueCount)) {
    return;
  }
  const auto position = static_cast<std::size_t>(index);
  const std::int32_t window_s = measuredMean_s_.load();
  if (window_s <= 0) {
    sampleHistory_.ForEachNewestFirst(
        [&visitor, position](const SampleRecord& record) { return visitor(record[position]); });
    return;
  }
  VisitMeanMeasurementsNewestFirst(position, window_s, visitor);
}

// The controller asks for the newest measurement and the one before: the samples of two
// windows and a minute more are enough for both means.
void CPeloranDoc::VisitMeanMeasurementsNewestFirst(
    std::size_t position, std::int32_t window_s, const std::function<bool(float)>& visitor) const {
  std::vector<std::pair<std::int32_t, float>> recent;
  std::optional<std::int32_t> newest;
  sampleHistory_.ForEachNewestFirst([&](const SampleRecord& record) {
    newest = newest.value_or(record.time);
    if (static_cast<std::int64_t>(*newest) - record.time >
        2 * static_cast<std::int64_t>(window_s) + 60) {
      return false;
    }
    recent.emplace_back(record.time, record[position]);
    return true;
  });
  const auto isMeasurement = [](float value) { return std::isfinite(value) && value > 0.0f; };
  for (std::size_t i = 0; i < recent.size(); ++i) {
    float shown = recent[i].second;
    if (isMeasurement(shown)) {
      double sum = 0.0;
      int count = 0;
      for (std::size_t j = i; j < recent.size() && recent[i].first - recent[j].first < window_s;
           ++j) {
        if (isMeasurement(recent[j].second)) {
          sum += recent[j].second;
          ++count;
        }
      }
      shown = static_cast<float>(sum / count);
    }
    if (!visitor(shown)) {
      return;
    }
  }
}

platform::Event& CPeloranDoc::GetSampleEvent(std::size_t index) {
  return sampleHistory_.SampleEvent(index < CSampleHistory::kEventCount ? index : 0);
}

// The priors are written only by the session start, before the estimator runs.
BayesPriors CPeloranDoc::GetBayesPriors(int row) const {
  BayesPriors priors;
  if (IsHillRow(row)) {
    const auto r = static_cast<std::size_t>(row);
    priors.startingValues = tables_.startingValues[r];
    priors.variances = tables_.variances[r];
    priors.sampleVariance = tables_.sampleVariance[r];
  }
  return priors;
}

void CPeloranDoc::WritePkReportLine(std::string_view text) {
  std::lock_guard lock(pkReportMutex_);
  model_.WriteLine(text);
}

void CPeloranDoc::ReportNumericalError(std::string_view message) {
  platform::ShowWarning(ui_, message);
}

void CPeloranDoc::ForEachSampleNewestFirst(const BayesSampleVisitor& visitor) const {
  sampleHistory_.ForEachNewestFirst([&visitor](const SampleRecord& record) {
    return visitor(record.time, BayesSampleValues(record.values));
  });
}
