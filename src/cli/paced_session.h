// PacedSession: what the session pacer needs of a running session document: its state, its
// clock and fast flag, the pump's next infusion time, the target, and which of the session's
// threads is its main loop. The command-line program implements it over CPeloranDoc.
//
// Threads: every operation is called from session threads (the control loop, the controller,
// the estimators) while they sleep on the pacer's clock; implementations forward to
// operations of the document that are safe from any thread.
#pragma once

#include <cstdint>

#include "platform/event.h"

namespace cli {

class PacedSession {
 public:
  virtual ~PacedSession() = default;

  // The user pressed Start and the control cycle runs (the Running bit).
  virtual bool HasStarted() const = 0;
  // The session is being closed (its running flag is 0).
  virtual bool IsClosing() const = 0;
  // Set (and kept set) once the session is being closed.
  virtual platform::Event& StopEvent() = 0;
  // The calling thread is the main loop of the session (not the start-up poll, the
  // controller's toggle, an estimator or the session start).
  virtual bool OnMainLoop() const = 0;
  // The last second the main loop has processed to its end; -1 before the first.
  virtual std::int32_t CompletedSecond() const = 0;
  virtual std::int32_t SessionSecond() const = 0;
  virtual bool IsFast() const = 0;
  virtual void SetFast(bool fast) = 0;
  // The seconds the next fast turn moves the session clock on from `now`.
  virtual std::int32_t FastStep(std::int32_t now) const = 0;
  // The longest step of fast mode: one time increment.
  virtual std::int32_t TimeIncrement() const = 0;
  // A new target concentration and a recalculation at the next second.
  virtual void ChangeTarget(double target) = 0;
};

}  // namespace cli
