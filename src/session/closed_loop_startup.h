// CClosedLoopStartup: the induction a closed-loop session runs before closed loop can be switched
// on. Its phase lives in the InductionPhase bits of the session's state word.
//
// Default method: wait for baseline samples, raise the concentration step by step (the
// controller does that each second), hold it, then fit the Hill curves on the estimator thread
// and decide which variables closed loop may steer on. Bayes method: wait for one sample of
// each, start from the configured priors and let the Bayesian estimator refine them for the
// rest of the session.
//
// Threads: AdvanceInduction first on the session-start thread, then StepInduction on the
// user-interface thread; the Hill calculation runs on the estimator thread (RunHillCalculation)
// and ends the induction there. The countdowns, the time of the last rise and the entry ranges
// are single atomic values, read and written from any thread. Reset only while no session
// thread runs.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "closedloop/hill_parameter_history.h"
#include "pk/hill_parameters.h"
#include "platform/clock.h"
#include "platform/prompt_codes.h"
#include "platform/prompt_host.h"

// The Hill tables the start-up makes active.
enum class HillTableSource { kStartingValues, kEstimated };

// What the closed-loop start-up needs of its session, beyond its prompts.
class ClosedLoopStartupHost : public PromptHost {
 public:
  virtual platform::Clock& GetClock() = 0;
  virtual std::int32_t GetRelativeTime() const = 0;
  virtual std::uint32_t GetSystemMode() const = 0;
  virtual void ClearStateBits(std::uint32_t bits) = 0;
  // Replaces the InductionPhase bits by `phase` in one atomic step.
  virtual void ReplaceInductionPhase(std::uint32_t phase) = 0;
  // The run mode the session was started in (the state word has it only once it runs).
  virtual std::uint32_t GetRequestedMode() const = 0;
  virtual bool IsBayesOn() const = 0;
  virtual void PostViewCode(int code) = 0;
  virtual void WritePkReportLine(std::string_view text) = 0;
  virtual std::int32_t GetClosedLoopVariableMask() const = 0;
  virtual HillParameters GetActiveHillRow(int row) const = 0;
  // Rows 1..11 of `source` become the active curves, under the Hill-parameter lock.
  virtual void ActivateHillTable(HillTableSource source) = 0;
  virtual CHillParameterHistory& GetBisParameterHistory() = 0;
  virtual CHillParameterHistory& GetNibpParameterHistory() = 0;
  // Runs `procedure` on the estimator thread, once the previous estimator thread has gone.
  virtual void StartEstimatorThread(std::function<int()> procedure) = 0;
  // The Bayesian estimator, on the estimator thread, for the rest of the session.
  virtual int RunBayesEstimation() = 0;
  // Fits the Hill curves of the induction into the estimated table and the variable mask:
  // kAborted when the session closed meanwhile, else 0.
  virtual int EstimateHillCurves() = 0;
};

class CClosedLoopStartup {
 public:
  static constexpr std::size_t kTableSize = 11;
  // The entry range of a target field before its curve is fitted.
  static constexpr float kDefaultEntryMaximum = 100.0f;

  explicit CClosedLoopStartup(ClosedLoopStartupHost& host) : host_(host) { Reset(); }

  CClosedLoopStartup(const CClosedLoopStartup&) = delete;
  CClosedLoopStartup& operator=(const CClosedLoopStartup&) = delete;

  // The next step of the induction from the current phase: 0, kAborted when a prompt was
  // stopped (the phase stays as it was).
  int AdvanceInduction();
  // The view's command: from the concentration rise to maintaining, and from maintaining to
  // the Hill calculation. Nothing in any other phase, or outside a closed-loop session.
  int StepInduction();
  // The status text of the current phase: 0, or 0xFFF2 when stopped.
  std::uint16_t ShowInductionMessage();
  // The active BIS and NIBP curves of the variable mask go into their histories, from `time`.
  void AddActiveRowsToHistories(std::int32_t time);

  // The countdowns of the baseline samples; each new EEG and anaesthesia-monitor sample takes
  // one off while they are above 0.
  void CountDownBis() { CountDown(bisCountdown_); }
  void CountDownBp() { CountDown(bpCountdown_); }
  std::int16_t GetBisCountdown() const { return bisCountdown_.load(); }
  std::int16_t GetBpCountdown() const { return bpCountdown_.load(); }
  // The concentration rise: the second of the last rise, 0 after a reset.
  std::int32_t GetLastRiseTime() const { return lastRiseTime_.load(); }
  void SetLastRiseTime(std::int32_t seconds) { lastRiseTime_.store(seconds); }
  // The questions asked when the anaesthetist engages closed loop (on the closed-loop toggle
  // thread): a weight for every variable with a usable Hill curve, the differential factor,
  // fast or slow controller, plasma or effect-site target. 0 done, 0xFFFF no variable
  // available, 0xFFF2 stopped.
  std::uint16_t ClosedLoopSwitchOnPrompts();
  // The choices made there, as the controller reads them. Weight 0 is the total of the weights
  // entered, the others are the weights divided by it.
  float GetClosedLoopWeight(std::size_t index) const {
    return index < kTableSize ? weights_[index].load() : 0.0f;
  }
  float GetDifferentialFactor() const { return differentialFactor_.load(); }
  // 1 fast-acting, 0 slow-acting.
  int GetControllerType() const { return controllerType_.load(); }
  // 1 plasma, 0 effect site.
  int GetClosedLoopTargetKind() const { return targetKind_.load(); }
  // The entry range of closed-loop variable `index`'s target field: from the lowest effect its
  // fitted curve offers to its baseline; 0..100 before.
  std::pair<float, float> GetTargetEntryRange(std::size_t index) const;

  void Reset();

 private:
  static void CountDown(std::atomic<std::int16_t>& countdown);
  int WaitForInductionSamples(std::int16_t bisValues, std::int16_t bpValues);
  int StartBayesMethod();
  int RunHillCalculation();
  int FinishHillCalculation();
  void WriteClosedLoopPossible(std::int32_t mask);
  std::uint16_t ShowStatus(PromptId id, std::string_view text);
  std::uint16_t AskWeights(std::int32_t mask, float& total);
  std::uint16_t AskDifferentialFactor();

  ClosedLoopStartupHost& host_;
  std::atomic<std::int16_t> bisCountdown_{0};
  std::atomic<std::int16_t> bpCountdown_{0};
  std::atomic<std::int32_t> lastRiseTime_{0};
  std::array<std::atomic<float>, kTableSize> entryMinimum_{};
  std::array<std::atomic<float>, kTableSize> entryMaximum_{};
  std::array<std::atomic<float>, kTableSize> weights_{};
  std::atomic<float> differentialFactor_{0.0f};
  std::atomic<int> controllerType_{0};
  std::atomic<int> targetKind_{1};
};
