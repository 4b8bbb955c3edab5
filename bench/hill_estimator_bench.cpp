// Speed of the end-of-induction Hill fit: one EstimateHillCurves over a 20-minute induction
// (one sample per second, NIBP every 150 s) with all five variables requested and every
// lowest target confirmed as proposed. Goal: below 0.5 s, report lines written to a file.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "closedloop/hill_curve.h"
#include "closedloop/hill_estimator.h"
#include "closedloop/optimiser_lock.h"
#include "files/data_file.h"
#include "platform/recording_user_interface.h"

namespace {

constexpr float kKe0 = 0.0045f;

// A session whose anaesthetist confirms every value entry as proposed at once.
class BenchPrompts : public PromptHost, public NumericalErrorHost {
 public:
  bool IsRunning() const override { return true; }
  std::uint16_t SetUserString(PromptId, std::string_view, int, bool, bool, double, double,
                              double value) override {
    value_ = value;
    return prompt_result::kShown;
  }
  void ReleaseUserString() override {}
  int GetButton1Code() const override { return 1; }
  int GetButton2Code() const override { return 0; }
  double GetEnteredValue() const override { return value_; }
  platform::UserInterface* GetUserInterface() override { return &ui_; }
  void ReportNumericalError(std::string_view message) override {
    platform::ShowWarning(ui_, message);
  }

 private:
  platform::RecordingUserInterface ui_;
  double value_ = 0;
};

struct BenchSample {
  std::int32_t time;
  std::array<float, kSampleValueCount> values;
};

class BenchSamples : public HillSampleSource {
 public:
  std::size_t Count() const override { return samples.size(); }
  void VisitOldestFirst(const SampleVisitor& visitor) override {
    for (BenchSample& sample : samples) {
      if (!visitor(sample.time, SampleValues(sample.values))) {
        return;
      }
    }
  }
  std::vector<BenchSample> samples;
};

HillParameters Curve(float c0, float gamma, float emax, float e0) {
  HillParameters p;
  p[HillParameters::kC0] = c0;
  p[HillParameters::kGamma] = gamma;
  p[HillParameters::kEmax] = emax;
  p[HillParameters::kKe0] = kKe0;
  p[HillParameters::kE0] = e0;
  return p;
}

// Three minutes without drug, then the plasma concentration rises by 0.5 every 50 s to 4.
BenchSamples Induction() {
  struct Measured {
    int position;
    HillParameters curve;
    int everySeconds;
  };
  const Measured measured[] = {
      {1, Curve(4.0f, 2.0f, 30.0f, 90.0f), 150}, {2, Curve(3.0f, 2.5f, 70.0f, 95.0f), 1},
      {3, Curve(3.0f, 2.0f, 10.0f, 25.0f), 1},   {4, Curve(3.5f, 2.0f, 6.0f, 10.0f), 1},
      {8, Curve(2.0f, 1.5f, 20.0f, 45.0f), 1},
  };
  BenchSamples source;
  double ce = 0;
  float plasma = 0;
  for (int t = 1; t <= 1200; ++t) {
    if (t >= 180 && (t - 180) % 50 == 0 && plasma < 4.0f) {
      plasma += 0.5f;
    }
    const double x = std::exp(-static_cast<double>(kKe0));
    ce = (1 - x) * plasma + x * ce;
    BenchSample& sample = source.samples.emplace_back();
    sample.time = t;
    sample.values = {};
    sample.values[0] = plasma;
    const float ripple = static_cast<float>(((t * 7919) % 11) - 5) / 10.0f;
    for (const Measured& m : measured) {
      if (t % m.everySeconds == 0) {
        sample.values[static_cast<std::size_t>(m.position)] =
            HillEffect(m.curve, static_cast<float>(ce)) + ripple;
      }
    }
  }
  return source;
}

class ReportFolder {
 public:
  ReportFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hill_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~ReportFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File() const { return path_ + "/bench.pk"; }

 private:
  std::string path_;
};

void BM_EstimateHillCurves(benchmark::State& state) {
  BenchPrompts session;
  const BenchSamples induction = Induction();
  BenchSamples samples = induction;
  COptimiserLock optimiserLock;
  CHillBaselineMemory baselineMemory;
  ReportFolder folder;
  CDataFile report;
  report.Open(folder.File(), false, files::OverwritePolicy::Overwrite(), false, true);
  constexpr std::int32_t kAllFive = 0x001 | 0x002 | 0x004 | 0x008 | 0x400;
  std::int32_t resultMask = 0;
  for (auto _ : state) {
    state.PauseTiming();
    samples = induction;
    HillTable estimated{};
    state.ResumeTiming();
    CHillEstimator estimator(session, session, samples, optimiserLock, baselineMemory);
    benchmark::DoNotOptimize(
        estimator.EstimateHillCurves(report, kKe0, estimated, kAllFive, resultMask));
  }
  if (resultMask != kAllFive) {
    state.SkipWithError("not every variable was fitted");
  }
}
BENCHMARK(BM_EstimateHillCurves)->Unit(benchmark::kMillisecond);

}  // namespace
