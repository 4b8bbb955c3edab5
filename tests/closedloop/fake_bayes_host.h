// A session for the Bayesian estimator's tests: samples, events, tables and flags are set by
// the test, everything the estimator writes is recorded. Relative time follows the virtual
// clock (one session second per 1000 ms slept), starting from SetRelativeTime.
//
// Threads: every operation may be called from any thread.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "closedloop/bayes_estimator_host.h"
#include "pk/closed_loop_variables.h"
#include "platform/event.h"
#include "platform/virtual_clock.h"

namespace bayes_test {

struct Sample {
  std::int32_t time = 0;
  std::array<float, kSampleValueCount> values{};
};

class FakeBayesHost : public BayesEstimatorHost {
 public:
  // --- Set up by the test.
  void AddSample(std::int32_t time, int row, float measurement, float effectSite) {
    Sample sample;
    sample.time = time;
    sample.values[static_cast<std::size_t>(row)] = measurement;
    sample.values[kBayesEffectSitePosition] = effectSite;
    const std::lock_guard lock(mutex_);
    samples_.push_back(sample);
  }
  void SetRelativeTime(std::int32_t seconds) {
    const std::lock_guard lock(mutex_);
    timeBase_ = seconds;
    tickBase_ = clock_.TickCountMs();
  }
  void SetPriors(int row, const BayesPriors& priors) {
    const std::lock_guard lock(mutex_);
    priors_[static_cast<std::size_t>(row)] = priors;
  }
  void SetActive(int row, const HillParameters& curve) {
    const std::lock_guard lock(mutex_);
    active_[static_cast<std::size_t>(row)] = curve;
  }
  void SetEstimationMask(std::int32_t mask) { estimationMask_ = mask; }
  void SetBisTimeConstant(float t) { bisTimeConstant_ = t; }
  void Stop() {
    running_ = false;
    stop_.Set();
  }
  // Called with every report line after it was recorded (on the writing thread).
  void OnReportLine(std::function<void(const std::string&)> hook) { reportHook_ = hook; }

  // Called with every information line after it was recorded (on the showing thread).
  void OnInformationLine(std::function<void(const std::string&)> hook) { informationHook_ = hook; }

  // --- Read by the test.
  // The row of every estimation step, in the order they ran (each step reads its priors once).
  std::vector<int> StepRows() const {
    const std::lock_guard lock(mutex_);
    return stepRows_;
  }
  HillParameters Active(int row) const {
    const std::lock_guard lock(mutex_);
    return active_[static_cast<std::size_t>(row)];
  }
  std::vector<std::string> ReportLines() const {
    const std::lock_guard lock(mutex_);
    return report_;
  }
  std::vector<std::string> NumericalErrors() const {
    const std::lock_guard lock(mutex_);
    return numericalErrors_;
  }
  std::vector<std::string> InformationLines() const {
    const std::lock_guard lock(mutex_);
    return information_;
  }
  std::int32_t VariableMask() const { return variableMask_; }
  platform::VirtualClock& Clock() { return clock_; }

  // --- BayesEstimatorHost.
  std::size_t GetSampleCount() const override {
    const std::lock_guard lock(mutex_);
    return samples_.size();
  }
  void ForEachSampleNewestFirst(const BayesSampleVisitor& visitor) const override {
    const std::lock_guard lock(mutex_);
    for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
      if (!visitor(it->time, BayesSampleValues(it->values))) {
        return;
      }
    }
  }
  platform::Clock& GetClock() override { return clock_; }
  std::int32_t GetRelativeTime() const override {
    const std::lock_guard lock(mutex_);
    return timeBase_ + static_cast<std::int32_t>(
                           platform::TickElapsedMs(tickBase_, clock_.TickCountMs()) / 1000);
  }
  bool IsRunning() const override { return running_; }
  platform::Event& GetStopEvent() override { return stop_; }
  platform::Event& GetSampleEvent(std::size_t index) override { return events_.at(index); }
  void ReportNumericalError(std::string_view message) override {
    const std::lock_guard lock(mutex_);
    numericalErrors_.emplace_back(message);
  }
  std::int32_t GetEstimationMask() const override { return estimationMask_; }
  void AddClosedLoopVariableBits(std::int32_t bits) override { variableMask_ |= bits; }
  BayesPriors GetBayesPriors(int row) const override {
    const std::lock_guard lock(mutex_);
    stepRows_.push_back(row);
    return priors_[static_cast<std::size_t>(row)];
  }
  float GetBisSampleTimeConstant() const override { return bisTimeConstant_; }
  float GetNibpSampleTimeConstant() const override { return 13.028f; }
  HillParameters GetActiveHillRow(int row) const override { return Active(row); }
  void SetActiveHillRow(int row, const HillParameters& curve) override { SetActive(row, curve); }
  CHillParameterHistory& GetBisParameterHistory() override { return bisHistory; }
  CHillParameterHistory& GetNibpParameterHistory() override { return nibpHistory; }
  void WritePkReportLine(std::string_view text) override {
    {
      const std::lock_guard lock(mutex_);
      report_.emplace_back(text);
    }
    if (reportHook_) {
      reportHook_(std::string(text));
    }
  }
  std::uint16_t SetUserString(PromptId, std::string_view text, int type, bool, bool, double, double,
                              double) override {
    {
      const std::lock_guard lock(mutex_);
      information_.emplace_back(text);
      lastPromptType = type;
    }
    if (informationHook_) {
      informationHook_(std::string(text));
    }
    return 0;
  }

  CHillParameterHistory bisHistory;
  CHillParameterHistory nibpHistory;
  int lastPromptType = -1;

 private:
  mutable std::mutex mutex_;
  platform::VirtualClock clock_;
  std::int32_t timeBase_ = 0;
  std::uint32_t tickBase_ = 0;
  std::vector<Sample> samples_;
  std::vector<std::string> report_;
  std::vector<std::string> information_;
  std::vector<std::string> numericalErrors_;
  std::array<BayesPriors, 12> priors_{};
  std::array<HillParameters, 12> active_{};
  std::atomic<std::int32_t> estimationMask_{0x003};
  std::atomic<std::int32_t> variableMask_{0};
  std::atomic<float> bisTimeConstant_{13.028f};
  std::atomic<bool> running_{true};
  platform::Event stop_{true, false};
  std::array<platform::Event, 11> events_{
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}, platform::Event{true, false},
      platform::Event{true, false}, platform::Event{true, false}};
  std::function<void(const std::string&)> reportHook_;
  std::function<void(const std::string&)> informationHook_;
  mutable std::vector<int> stepRows_;
};

// A Hill curve from its values in the order c0, gamma, Emax, ke0 (1/s), E0.
inline HillParameters Curve(float c0, float gamma, float emax, float ke0, float e0) {
  HillParameters p;
  p[HillParameters::kC0] = c0;
  p[HillParameters::kGamma] = gamma;
  p[HillParameters::kEmax] = emax;
  p[HillParameters::kKe0] = ke0;
  p[HillParameters::kE0] = e0;
  return p;
}

}  // namespace bayes_test
