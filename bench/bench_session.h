// A Real, running session for the device benchmarks: the user says Yes and Stop at once to
// every prompt and enters a full syringe; time is a virtual clock the benchmark moves.
#pragma once

#include <cstdint>
#include <string_view>

#include "devices/session_interface.h"
#include "platform/system_mode.h"
#include "platform/virtual_clock.h"

namespace bench {

constexpr double kSyringe_ml = 50;

class BenchSession final : public SessionInterface {
 public:
  std::int32_t GetRelativeTime() const override { return 0; }
  void WriteErrorText(std::string_view) override {}
  platform::UserInterface* GetUserInterface() override { return nullptr; }
  void ReportModelWarning(std::string_view) override {}
  int GetPumpType() const override { return 0; }
  int GetSyringeType() const override { return 0; }
  platform::Clock& GetClock() override { return clock; }
  std::uint32_t GetSystemMode() const override {
    return system_mode::kReal | system_mode::kRunning;
  }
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
  double GetEnteredValue() const override { return kSyringe_ml; }
  float GetTargetConcentration() const override { return 0; }
  void SetDisplayConcentrations(float, float) override {}
  std::int16_t GetTimeIncrement() const override { return 10; }
  void StoreData(std::int32_t) override {}
  void TakeSample(std::int32_t) override {}
  void PostViewCode(int) override {}
  float GetRecordedBolusToGo() const override { return 0; }
  float GetRecordedVolume() const override { return 0; }

  platform::VirtualClock clock;
};

}  // namespace bench
