// What the closed-loop controller needs of its session: the state word, the target and the
// closed-loop tables, the active Hill curves, the EEG monitor's signal state, the newest
// measurements, the session data file, the infusion step's recalculation request and the
// prompt service. The session document implements it; tests use a small fake. The controller
// never sees the document itself.
//
// The names and signatures match those the document already offers through SessionInterface
// (GetClock, GetSystemMode, GetTargetConcentration, SetUserString), so one function of the
// document serves both.
//
// Threads: the controller calls every operation from the session's main-loop thread. The
// implementation must make each one safe against the other session threads: single atomic
// values, or copies taken under their lock (the active Hill row under the Hill-parameter lock,
// the sample values under the sample-history semaphore).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "closedloop/eeg_reading.h"
#include "pk/hill_parameters.h"
#include "platform/prompt_codes.h"

namespace platform {
class Clock;
}

class ClosedLoopHost {
 public:
  // Kinds of session data line WriteSessionLine accepts.
  static constexpr int kLineClosedLoop = 0;
  static constexpr int kLineMessage = 2;

  virtual ~ClosedLoopHost() = default;

  // The session's clock; the controller sleeps on it.
  virtual platform::Clock& GetClock() = 0;
  // The state word (session/system_mode.h).
  virtual std::uint32_t GetSystemMode() const = 0;

  // The infusion target (plasma or effect site by the TargetMode bits), concentration units.
  virtual float GetTargetConcentration() const = 0;
  virtual void SetTargetConcentration(float target) = 0;
  // The model's effect-site concentration as the last infusion step left it.
  virtual float GetEffectConcentration() const = 0;
  // The highest target the drug accepts (the model's maxConcentration).
  virtual float GetMaxConcentration() const = 0;

  // The closed-loop target and weight tables, by closed-loop variable index 0..10.
  virtual float GetClosedLoopTarget(std::size_t index) const = 0;
  virtual float GetClosedLoopWeight(std::size_t index) const = 0;
  virtual float GetDifferentialFactor() const = 0;
  // 1 fast, 0 slow.
  virtual int GetControllerType() const = 0;
  // Mask bits (closedloop/closed_loop_variables.h) of the variables with a usable Hill curve.
  virtual std::int32_t GetClosedLoopVariableMask() const = 0;
  // A copy of the active Hill row of variable `row`, taken under the Hill-parameter lock.
  virtual HillParameters GetActiveHillRow(int row) const = 0;

  // Session second of the last concentration-rise check of the induction (0 after a reset).
  virtual std::int32_t GetLastRiseTime() const = 0;
  virtual void SetLastRiseTime(std::int32_t seconds) = 0;

  // The session's EEG monitor now (ReadEegReading of it; no monitor reads as invalid data).
  virtual EegReading ReadEegMonitor() const = 0;

  // Hands the value at position `index` (0..10) of each sample to `visitor`, newest sample
  // first, while the visitor returns true. The visitor runs with the history's semaphore held
  // and only looks at the value.
  virtual void ForEachSampleValueNewestFirst(int index,
                                             const std::function<bool(float)>& visitor) const = 0;

  // One line of the session data file: kind 0 "CL", 2 "Msg".
  virtual void WriteSessionLine(std::string_view text, int kind, bool queryPump) = 0;
  // The infusion step computes at the next second.
  virtual void RequestRecalculation() = 0;
  // The session's prompt service; the controller shows information lines (type 0) only.
  virtual std::uint16_t SetUserString(PromptId id, std::string_view text, int type,
                                      bool waitForChannel, bool waitForAnswer, double minimum = 0.0,
                                      double maximum = 0.0, double value = 0.0) = 0;
};
