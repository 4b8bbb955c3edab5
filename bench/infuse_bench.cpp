// One control step of target-controlled infusion (read the pump, advance the model, find the
// rate, command it) with the simulated pump and propofol (Marsh, 70 kg). The target moves
// between 2 and 5 ug/ml every five minutes of session time, as the closed loop would move it,
// so rises, falls and steady states all count.
// Goals: median at most 1 us per step in plasma steering, 10 us in effect-site steering.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "devices/pumps/simulated_pump.h"
#include "devices/session_interface.h"
#include "pk/pk_model.h"
#include "platform/system_mode.h"
#include "platform/virtual_clock.h"

namespace {

constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kMarsh = 8;
constexpr std::int32_t kInterval = 10;
constexpr std::array<float, 4> kTargets = {3, 5, 2, 4};
constexpr int kStepsPerTarget = 30;

// A session that answers what the step asks and records nothing.
class BenchSession final : public SessionInterface {
 public:
  explicit BenchSession(std::uint32_t targetMode)
      : mode_(system_mode::kSimulation | system_mode::kRunning | targetMode) {}

  std::int32_t GetRelativeTime() const override { return 0; }
  void WriteErrorText(std::string_view) override {}
  platform::UserInterface* GetUserInterface() override { return nullptr; }
  void ReportModelWarning(std::string_view) override {}
  int GetPumpType() const override { return 0; }
  int GetSyringeType() const override { return 0; }
  platform::Clock& GetClock() override { return clock_; }
  std::uint32_t GetSystemMode() const override { return mode_; }
  bool IsRunning() const override { return true; }
  std::int32_t GetInfusionRateUnits() const override { return 0; }
  std::int32_t GetBolusDoseUnits() const override { return 0; }
  std::uint16_t SetUserString(PromptId, std::string_view, int, bool, bool, double, double,
                              double) override {
    return prompt_result::kShown;
  }
  void ReleaseUserString() override {}
  int GetButton1Code() const override { return 1; }
  int GetButton2Code() const override { return 0; }
  double GetEnteredValue() const override { return 0; }
  float GetTargetConcentration() const override { return target; }
  void SetDisplayConcentrations(float plasma, float effectSite) override {
    benchmark::DoNotOptimize(plasma);
    benchmark::DoNotOptimize(effectSite);
  }
  std::int16_t GetTimeIncrement() const override { return kInterval; }
  void StoreData(std::int32_t) override {}
  void TakeSample(std::int32_t) override {}
  void PostViewCode(int) override {}
  float GetRecordedBolusToGo() const override { return 0; }
  float GetRecordedVolume() const override { return 0; }

  float target = kTargets[0];

 private:
  platform::VirtualClock clock_;
  const std::uint32_t mode_;
};

void RunInfusionSteps(benchmark::State& benchState, std::uint32_t targetMode) {
  BenchSession session(targetMode);
  CPkModel model;
  model.SetDocument(&session);
  model.SetPatient("Bench", 170, 0, 40, 70, 0, kPropofol, kMarsh, kInterval, 10);
  if (model.Initialize("", "bench") <= 0) {
    benchState.SkipWithError("model refused");
    return;
  }
  CSimulatedPump pump(&session, &model);
  pump.ConnectQuietly(session, model);

  std::int32_t now = 0;
  std::int64_t step = 0;
  for (auto _ : benchState) {
    session.target = kTargets[static_cast<std::size_t>(step / kStepsPerTarget) % kTargets.size()];
    pump.SetForceInfuse(1);
    pump.Infuse(now);
    now += kInterval;
    ++step;
  }
  benchmark::DoNotOptimize(pump.GetInfusionRate());
}

void BM_InfusePlasmaSteering(benchmark::State& state) {
  RunInfusionSteps(state, system_mode::kPlasmaSteering);
}

void BM_InfuseEffectSiteSteering(benchmark::State& state) {
  RunInfusionSteps(state, system_mode::kEffectSiteSteering);
}

}  // namespace

BENCHMARK(BM_InfusePlasmaSteering)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_InfuseEffectSiteSteering)->Repetitions(9)->ReportAggregatesOnly(true);
