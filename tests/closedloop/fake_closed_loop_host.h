// A session for controller tests: every value the controller reads is a plain settable field,
// and everything it does (targets, recalculation requests, data lines, information lines) is
// recorded. Samples are given per variable, oldest first.
//
// Threads: one test thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "closedloop/closed_loop_host.h"
#include "devices/monitors/eeg_monitor.h"
#include "devices/session_interface.h"
#include "pk/closed_loop_variables.h"
#include "platform/system_mode.h"
#include "platform/virtual_clock.h"

namespace testing_support {

struct SessionLine {
  std::string text;
  int kind = -1;
  bool queryPump = false;
};

struct ShownPrompt {
  std::string text;
  int type = -1;
  bool waitForChannel = false;
  bool waitForAnswer = false;
};

class FakeClosedLoopHost : public ClosedLoopHost {
 public:
  static constexpr std::size_t kTableSize = 11;

  // A Simulation session in plasma steering with closed loop engaged.
  static constexpr std::uint32_t kClosedLoopSession =
      system_mode::kSimulation | system_mode::kRunning | system_mode::kConfigured |
      system_mode::kClosedLoopCapable | system_mode::kClosedLoopOn | system_mode::kPlasmaSteering;

  FakeClosedLoopHost() {
    targets.fill(100.0f);
    eeg.monitorType = CEegMonitor::kAspectA2000;
    eeg.sqiOk = true;
    eeg.dataValid = true;
    eeg.bis = 50.0f;
    eeg.suppressionRatio_percent = 0.0f;
  }

  // The measurements of variable `row`, oldest first.
  void SetSamples(int row, std::vector<float> oldestFirst) {
    samples.at(static_cast<std::size_t>(row)) = std::move(oldestFirst);
  }

  // --- ClosedLoopHost.
  platform::Clock& GetClock() override { return clock; }
  std::uint32_t GetSystemMode() const override { return systemMode; }
  float GetTargetConcentration() const override { return target; }
  void SetTargetConcentration(float value) override {
    target = value;
    targetsSet.push_back(value);
  }
  float GetEffectConcentration() const override { return effectSite; }
  float GetMaxConcentration() const override { return maxConcentration; }
  float GetClosedLoopTarget(std::size_t index) const override { return targets.at(index); }
  float GetClosedLoopWeight(std::size_t index) const override { return weights.at(index); }
  float GetDifferentialFactor() const override { return differentialFactor; }
  int GetControllerType() const override { return controllerType; }
  std::int32_t GetClosedLoopVariableMask() const override { return variableMask; }
  HillParameters GetActiveHillRow(int row) const override {
    return hill.at(static_cast<std::size_t>(row));
  }
  std::int32_t GetLastRiseTime() const override { return lastRiseTime; }
  void SetLastRiseTime(std::int32_t seconds) override { lastRiseTime = seconds; }
  EegReading ReadEegMonitor() const override { return eeg; }
  void ForEachSampleValueNewestFirst(int index,
                                     const std::function<bool(float)>& visitor) const override {
    const std::vector<float>& values = samples.at(static_cast<std::size_t>(index));
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
      if (!visitor(*value)) {
        return;
      }
    }
  }
  void WriteSessionLine(std::string_view text, int kind, bool queryPump) override {
    lines.push_back({std::string(text), kind, queryPump});
  }
  void RequestRecalculation() override { ++recalculations; }
  std::uint16_t SetUserString(PromptId, std::string_view text, int type, bool waitForChannel,
                              bool waitForAnswer, double, double, double) override {
    prompts.push_back({std::string(text), type, waitForChannel, waitForAnswer});
    return promptResult;
  }

  // --- What the controller reads.
  platform::VirtualClock clock;
  std::uint32_t systemMode = kClosedLoopSession;
  float target = 0.0f;
  float effectSite = 0.0f;
  float maxConcentration = 20.0f;
  std::array<float, kTableSize> targets{};
  std::array<float, kTableSize> weights{};
  float differentialFactor = 0.0f;
  int controllerType = 0;
  std::int32_t variableMask = 0;
  HillTable hill{};
  std::int32_t lastRiseTime = 0;
  EegReading eeg;
  std::array<std::vector<float>, kTableSize> samples{};
  std::uint16_t promptResult = prompt_result::kShown;

  // --- What the controller did.
  std::vector<float> targetsSet;
  int recalculations = 0;
  std::vector<SessionLine> lines;
  std::vector<ShownPrompt> prompts;
};

}  // namespace testing_support
