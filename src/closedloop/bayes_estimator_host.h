// What the Bayesian estimator needs of its session: the clock and the session time, the stop
// signal, the samples and their per-variable events, the closed-loop tables (priors, active
// curves under the Hill-parameter lock, the masks), the two parameter histories, the PK report,
// the prompt service and a message box for the minimisers' trouble reports. The session document
// implements it; tests use a small fake. The estimator never sees the document itself.
//
// The names and signatures match those the document already offers to the drivers and the
// controller (GetClock, GetRelativeTime, IsRunning, SetUserString, GetActiveHillRow), so one
// function of the document serves all of them.
//
// Threads: the estimator calls every operation from its own thread. The implementation makes
// each one safe against the other session threads: single atomic values, or copies taken under
// their lock (the active Hill rows under the Hill-parameter lock, the samples under the
// sample-history semaphore, the PK report under whatever serialises its writers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "closedloop/bayes_objective.h"
#include "closedloop/bayes_sample_source.h"
#include "closedloop/hill_parameter_history.h"
#include "closedloop/numerical_error_host.h"
#include "pk/hill_parameters.h"
#include "platform/prompt_codes.h"

namespace platform {
class Clock;
class Event;
}  // namespace platform

class BayesEstimatorHost : public BayesSampleSource, public NumericalErrorHost {
 public:
  // The session's clock: the estimator sleeps on it and measures its passes by its tick count.
  virtual platform::Clock& GetClock() = 0;
  // Session seconds.
  virtual std::int32_t GetRelativeTime() const = 0;
  // The running flag: false once the session is being closed.
  virtual bool IsRunning() const = 0;
  // The session's stop event (manual reset), set when the session is closed.
  virtual platform::Event& GetStopEvent() = 0;
  // The manual-reset sample event of closed-loop variable `index` (0..10). The estimator
  // resets the events it has dealt with.
  virtual platform::Event& GetSampleEvent(std::size_t index) = 0;
  // The minimisers' trouble reports go to ReportNumericalError (NumericalErrorHost).

  // Mask bits (closedloop/closed_loop_variables.h) of the variables to estimate.
  virtual std::int32_t GetEstimationMask() const = 0;
  // Sets `bits` in the closed-loop variable mask by one atomic OR.
  virtual void AddClosedLoopVariableBits(std::int32_t bits) = 0;
  // Row `row` of the starting-value and variance tables and the row's sample variance.
  virtual BayesPriors GetBayesPriors(int row) const = 0;
  // The sample time constants of the settings, seconds.
  virtual float GetBisSampleTimeConstant() const = 0;
  virtual float GetNibpSampleTimeConstant() const = 0;
  // A copy of active Hill row `row`, and its replacement, each under the Hill-parameter lock.
  virtual HillParameters GetActiveHillRow(int row) const = 0;
  virtual void SetActiveHillRow(int row, const HillParameters& curve) = 0;
  virtual CHillParameterHistory& GetBisParameterHistory() = 0;
  virtual CHillParameterHistory& GetNibpParameterHistory() = 0;

  // Appends one line (ending in "\n") to the PK report file.
  virtual void WritePkReportLine(std::string_view text) = 0;
  // The session's prompt service; the estimator shows information lines (type 0) only.
  virtual std::uint16_t SetUserString(PromptId id, std::string_view text, int type,
                                      bool waitForChannel, bool waitForAnswer, double minimum = 0.0,
                                      double maximum = 0.0, double value = 0.0) = 0;
};
