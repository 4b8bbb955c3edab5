// Speed of the model's session start and of one control step: Initialize (goal: 200 us
// median), Advance (100 ns), plasma steering (200 ns) and effect-site steering in a running
// infusion (5 us).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "pk/pk_model.h"
#include "platform/recording_user_interface.h"

namespace {

constexpr std::int32_t kFentanyl = 0;
constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kMarsh = 8;
constexpr std::int32_t kEffectSite = 1;
constexpr std::int32_t kPlasma = 0;

class BenchHost : public PkModelHost {
 public:
  std::int32_t GetRelativeTime() const override { return 0; }
  void WriteErrorText(std::string_view) override {}
  void ReportModelWarning(std::string_view text) override { platform::ShowWarning(ui, text); }
  int GetPumpType() const override { return 0; }
  int GetSyringeType() const override { return 0; }

  platform::RecordingUserInterface ui;
};

// A folder for the PK reports the Initialize benchmark writes, removed afterwards.
class ReportFolder {
 public:
  ReportFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pk_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~ReportFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Base() const { return path_.empty() ? std::string() : path_ + "/bench"; }

 private:
  std::string path_;
};

void SetPatient(CPkModel& model, std::int32_t drug, std::int32_t set) {
  model.SetPatient("bench", 175, 0, 40, 70, 0, drug, set, 10, 0);
}

// Initialize after SetPatient, as a session start calls it; the argument picks the drug: 0 fentanyl
// (ke0 searched for its time to peak), 1 propofol Marsh (set ke0). The second argument 1 writes the
// PK report into a temporary folder.
void BM_Initialize(benchmark::State& state) {
  BenchHost host;
  CPkModel model;
  model.SetDocument(&host);
  const bool fentanyl = state.range(0) == 0;
  ReportFolder folder;
  const std::string base = state.range(1) != 0 ? folder.Base() : std::string();
  for (auto _ : state) {
    state.PauseTiming();
    SetPatient(model, fentanyl ? kFentanyl : kPropofol, fentanyl ? 0 : kMarsh);
    state.ResumeTiming();
    benchmark::DoNotOptimize(model.Initialize(base, "bench"));
  }
  if (!model.IsUsable()) {
    state.SkipWithError(model.UnusableReason().c_str());
  }
}
BENCHMARK(BM_Initialize)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"propofol", "report"})
    ->Unit(benchmark::kMicrosecond);

struct RunningInfusion {
  RunningInfusion() {
    model.SetDocument(&host);
    SetPatient(model, kPropofol, kMarsh);
    model.Initialize("", "bench");
    // Twenty minutes of effect-site steering to 3 ug/ml.
    for (int step = 0; step < 120; ++step) {
      const double rate = model.FindInfusionRate(pk, 3.0, wait, kEffectSite, peakEstimate);
      model.Advance(rate * 10 / model.infusateConcentration, pk, 10, 1);
    }
  }

  BenchHost host;
  CPkModel model;
  PkState pk;
  std::int16_t wait = 0;
  std::int16_t peakEstimate = 0;
};

void BM_Advance(benchmark::State& state) {
  RunningInfusion infusion;
  PkState pk = infusion.pk;
  for (auto _ : state) {
    infusion.model.Advance(0.5, pk, 10, 1);
    benchmark::DoNotOptimize(pk);
  }
}
BENCHMARK(BM_Advance);

void BM_PlasmaFindInfusionRate(benchmark::State& state) {
  RunningInfusion infusion;
  for (auto _ : state) {
    benchmark::DoNotOptimize(infusion.model.FindInfusionRate(infusion.pk, 3.5, infusion.wait,
                                                             kPlasma, infusion.peakEstimate));
  }
}
BENCHMARK(BM_PlasmaFindInfusionRate);

// A new target 20 % above a steady effect site: the peak search and its refinement run.
void BM_EffectSiteFindInfusionRate(benchmark::State& state) {
  RunningInfusion infusion;
  const std::int16_t steadyEstimate = infusion.peakEstimate;
  for (auto _ : state) {
    infusion.peakEstimate = steadyEstimate;
    benchmark::DoNotOptimize(infusion.model.FindInfusionRate(infusion.pk, 3.6, infusion.wait,
                                                             kEffectSite, infusion.peakEstimate));
  }
}
BENCHMARK(BM_EffectSiteFindInfusionRate)->Unit(benchmark::kNanosecond);

}  // namespace
