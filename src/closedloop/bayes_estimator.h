// CBayesEstimator: the continuous re-estimation of the Hill curves during closed loop.
//
// The estimator thread waits for new samples of the variables it estimates. Each new sample of
// a variable starts that variable's pass: six Powell minimisations of the Bayesian objective
// (bayes_objective.h), called levels 0..5, each from a different start around the curve of the
// previous level (level 0 from the active curve itself). Whenever a level ends lower than the
// best of the pass so far, its curve at once replaces the variable's active Hill row, the one
// the controller steers by, and is reported. Priors hold the curve near the starting values;
// a steady stream of samples keeps it following the recent data. Whatever trouble a
// minimisation noted (closedloop/numerical_error.h) the host shows to the user as soon as that
// minimisation has returned.
//
// Between the levels and the rows the thread pauses (100 ms per level, 10 ms per row and step)
// to leave the processor to the control loop; a pass that has run longer than 10 s lets the
// new samples in before it goes on.
//
// Threads: RunBayesEstimation is the thread body of the session's estimator thread; it and the
// other operations marked "estimator thread" run there only (or on a test's thread while no
// estimator thread runs). GetUpdateTime and ResetUpdateTimes may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "closedloop/bayes_estimator_host.h"
#include "closedloop/numerical_error.h"
#include "pk/hill_parameters.h"
#include "platform/result_codes.h"

class COptimiserLock;

class CBayesEstimator {
 public:
  static constexpr int kAborted = ::kAborted;
  // Rows by closed-loop variable index 0..10; only 1..9 have both a Hill row and a mask bit.
  static constexpr int kRows = 11;
  static constexpr int kFirstEstimatedRow = 1;
  static constexpr int kLastEstimatedRow = 9;
  // Levels 0..5 are the steps of a pass; 6 means the row has nothing to do.
  static constexpr int kIdleLevel = 6;
  // A step that found no acceptable curve; the best of a new pass starts just below it.
  static constexpr float kNoResult = 9999999.0f;
  static constexpr float kPassStartBest = 9999998.0f;
  static constexpr float kPowellTolerance = 0.001f;
  static constexpr std::uint32_t kLevelPauseMs = 100;
  static constexpr std::uint32_t kRowPauseMs = 10;
  static constexpr std::uint32_t kPassBudgetMs = 10000;
  // Sample time constant of the variables other than BIS and NIBP, and of BIS and NIBP when
  // the settings hold no usable value (a sample keeps 1/10 of its weight after 30 s).
  static constexpr float kOtherSampleTimeConstant_s = 5.0f;
  static constexpr float kDefaultSampleTimeConstant_s = 13.028f;

  // `lock` is the process-wide optimiser lock.
  CBayesEstimator(BayesEstimatorHost& host, COptimiserLock& lock);
  CBayesEstimator(const CBayesEstimator&) = delete;
  CBayesEstimator& operator=(const CBayesEstimator&) = delete;

  // The thread body. Returns 0 when it finds the running flag cleared, kAborted when the stop
  // event ended its wait or a step, or the session stopped an information line. Waits without
  // polling while no samples come; ends within about 100 ms of the stop (plus the objective
  // evaluation under way).
  int RunBayesEstimation();

  // --- The steps of the thread body (estimator thread).
  // Every row idle, every update time the current session time, the report's header lines.
  void BeginEstimation();
  // Passes until no row has work left: each pass first starts the rows whose sample event is
  // set (and resets those events), then runs the levels. 0, or kAborted.
  int RunPasses();
  // One Powell minimisation of row `row` at level `level` over at most `sampleCount` samples
  // from the newest. `result` is the minimum, or kNoResult when the end point is not
  // acceptable (then the estimated row stays as it was). 0, or kAborted.
  int BayesStep(int row, int level, std::size_t sampleCount, float& result);

  // The sample time constant of row `row`, seconds.
  float SampleTimeConstant(int row) const;
  // True while the thread body has gone through the samples it holds and waits for new ones
  // (any thread).
  bool IsWaitingForSamples() const { return waitingForSamples_.load(); }
  // Estimator thread, `row` 0..10: the level of the row and its estimated curve (the last
  // acceptable end point of the current pass, or the active curve it started from).
  int GetLevel(int row) const { return levels_[Index(row)]; }
  const HillParameters& GetEstimatedRow(int row) const { return estimated_[Index(row)]; }
  void SetEstimatedRow(int row, const HillParameters& curve) { estimated_[Index(row)] = curve; }

  // Any thread: the session second at which row `row` last got a new active curve (the start
  // of the estimation until then), for the model-age display.
  std::int32_t GetUpdateTime(int row) const;
  // Any thread: every row's update time becomes `now` (the session's reset does this).
  void ResetUpdateTimes(std::int32_t now);

 private:
  static std::size_t Index(int row) { return static_cast<std::size_t>(row); }

  bool StopRequested() const;
  bool Pause(std::uint32_t ms);
  bool WaitForSamples();
  bool IsEstimated(int row) const;
  void StartPass();
  bool AnyRowPending() const;
  int RunLevels();
  int RunRowAtLevel(int row, int level);
  int AdoptEstimatedRow(int row, int level, float result);
  void AddToParameterHistory(int row, std::int32_t now, const HillParameters& curve);
  void ReportNumericalErrors(const CNumericalErrorLog& errors);

  BayesEstimatorHost& host_;
  COptimiserLock& lock_;

  std::array<int, kRows> levels_{};
  std::array<float, kRows> best_{};
  std::array<std::size_t, kRows> counts_{};
  std::array<HillParameters, kRows> estimated_{};
  std::array<std::atomic<std::int32_t>, kRows> updateTimes_{};
  std::atomic<bool> waitingForSamples_{false};
};
