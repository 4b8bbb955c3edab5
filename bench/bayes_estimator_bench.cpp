// Speed of the Bayesian estimator: one pass (six Powell minimisations of the BIS curve) over
// ten minutes of samples, BIS once a second plus the infusion step's samples without BIS.
// Goal: below 50 ms. The pass runs on a virtual clock, so its pauses cost nothing and the
// figure is the computation alone.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "closedloop/bayes_estimator.h"
#include "closedloop/bayes_estimator_host.h"
#include "closedloop/optimiser_lock.h"
#include "pk/closed_loop_variables.h"
#include "platform/event.h"
#include "platform/virtual_clock.h"

namespace {

constexpr int kBis = closed_loop::kBis;
constexpr std::int32_t kTenMinutes = 600;

HillParameters Curve(float c0, float gamma, float emax, float ke0, float e0) {
  HillParameters p;
  p[HillParameters::kC0] = c0;
  p[HillParameters::kGamma] = gamma;
  p[HillParameters::kEmax] = emax;
  p[HillParameters::kKe0] = ke0;
  p[HillParameters::kE0] = e0;
  return p;
}

struct Sample {
  std::int32_t time;
  std::array<float, kSampleValueCount> values;
};

class BenchHost : public BayesEstimatorHost {
 public:
  BenchHost() {
    const HillParameters truth = Curve(3.0f, 2.0f, 70.0f, 0.007f, 95.0f);
    for (std::int32_t t = 0; t < kTenMinutes; ++t) {
      Sample sample{t, {}};
      const double ce = 3.0 + 2.5 * std::sin(t / 3.0);
      const double x = std::pow(ce / truth[HillParameters::kC0], truth[HillParameters::kGamma]);
      sample.values[kBayesEffectSitePosition] = static_cast<float>(ce);
      sample.values[kBis] = static_cast<float>(truth[HillParameters::kE0] -
                                               truth[HillParameters::kEmax] * x / (1.0 + x));
      samples.push_back(sample);
      if (t % 10 == 0) {
        sample.values[kBis] = 0.0f;
        samples.push_back(sample);
      }
    }
    priors.startingValues = Curve(3.9f, 2.6f, 49.0f, 0.007f, 66.5f);
    priors.variances = Curve(25.0f, 1.0f, 100.0f, 10.0f, 100.0f);
    priors.sampleVariance = 1000.0f;
  }

  std::size_t GetSampleCount() const override { return samples.size(); }
  void ForEachSampleNewestFirst(const BayesSampleVisitor& visitor) const override {
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
      if (!visitor(it->time, BayesSampleValues(it->values))) {
        return;
      }
    }
  }
  platform::Clock& GetClock() override { return clock; }
  std::int32_t GetRelativeTime() const override { return kTenMinutes; }
  bool IsRunning() const override { return true; }
  platform::Event& GetStopEvent() override { return stop; }
  platform::Event& GetSampleEvent(std::size_t index) override { return events[index]; }
  void ReportNumericalError(std::string_view) override {}
  std::int32_t GetEstimationMask() const override { return 0x002; }
  void AddClosedLoopVariableBits(std::int32_t) override {}
  BayesPriors GetBayesPriors(int) const override { return priors; }
  float GetBisSampleTimeConstant() const override { return 13.028f; }
  float GetNibpSampleTimeConstant() const override { return 13.028f; }
  HillParameters GetActiveHillRow(int) const override { return priors.startingValues; }
  void SetActiveHillRow(int, const HillParameters&) override {}
  CHillParameterHistory& GetBisParameterHistory() override { return history; }
  CHillParameterHistory& GetNibpParameterHistory() override { return history; }
  void WritePkReportLine(std::string_view) override {}
  std::uint16_t SetUserString(PromptId, std::string_view, int, bool, bool, double, double,
                              double) override {
    return 0;
  }

  std::vector<Sample> samples;
  BayesPriors priors;
  platform::VirtualClock clock;
  platform::Event stop{true, false};
  std::array<platform::Event, 11> events{
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}};
  CHillParameterHistory history;
};

void BM_BayesPassOverTenMinutes(benchmark::State& state) {
  BenchHost host;
  COptimiserLock lock;
  CBayesEstimator estimator(host, lock);
  estimator.BeginEstimation();
  for (auto _ : state) {
    host.history.Clear();
    host.GetSampleEvent(kBis).Set();
    benchmark::DoNotOptimize(estimator.RunPasses());
  }
}
BENCHMARK(BM_BayesPassOverTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
