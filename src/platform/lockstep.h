// Lockstep: how the threads of a session take part in virtual time, so that a session on a
// virtual clock repeats exactly, whatever the machine does beside it.
//
// A thread that takes part (a participant) runs only while it holds the turn; exactly one
// participant holds it at a time. It gives the turn away only where it blocks on the clock:
// a sleep, a wait for a semaphore, an event or several of them (with or without a time-out),
// a join of a worker thread. The turn then goes to the participant that became ready first
// (woken by a signal, in the order the signals were given); when none is ready, session time
// jumps straight to the earliest deadline of the blocked participants, and those whose
// deadline it is become ready in the order they were enrolled. A participant that computes
// holds session time still, however long it computes on the real machine. So the order of
// everything the participants do depends only on what they do, never on how the operating
// system schedules them.
//
// While time is held (HoldTime), time does not move: when nobody is ready, every blocked
// participant with a deadline is let go as if its deadline had come, in the order of the
// deadlines. The control loop is held so while the user acts at a second, and the other
// threads go on without the session seconds running away under the loop.
//
// Threads that do not take part (a test's main thread, a signal watcher) run as they like;
// what they signal wakes participants as any signal does, and a sleep of such a thread on a
// lockstep clock takes part for its length.
//
// Threads: every operation may be called from any thread; Begin, End and Block only by the
// participant's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class LockstepParticipant;

class Lockstep {
 public:
  // What the stall watch says: the participant's name and how long (real ms) it has held the
  // turn while session time stood.
  using StallReport = std::function<void(std::string_view name, std::uint32_t realMs)>;
  // A participant that holds the turn this long (real time) while time stands is reported.
  static constexpr std::uint32_t kDefaultStallThresholdMs = 30000;

  virtual ~Lockstep() = default;

  // Session milliseconds since the clock was made.
  virtual std::int64_t NowMs() const = 0;

  // Takes a new participant in, for a thread about to start (or the calling thread, with
  // Begin right after). It is ready at once and gets its turn after those ready before it.
  virtual LockstepParticipant* Enrol(std::string name) = 0;
  // On the participant's thread, before anything else: binds the thread to the participant
  // and waits for its turn.
  virtual void Begin(LockstepParticipant& participant) = 0;
  // On the participant's thread, its last step: gives the turn away for good.
  virtual void End(LockstepParticipant& participant) = 0;

  // Gives the turn away until Wake or until session time reaches `deadlineMs` (none: only a
  // wake), and returns once the turn is back: true when the deadline (or held time) let it
  // go, false after a wake. A wake given since the participant last blocked returns at once.
  virtual bool Block(LockstepParticipant& participant, std::optional<std::int64_t> deadlineMs) = 0;
  // Makes a blocked participant ready, or, while it runs, makes its next Block return at once.
  virtual void Wake(LockstepParticipant& participant) = 0;
  // Puts the deadline of a participant blocked with one to `deadlineMs`, without waking it:
  // a watch whose alarm the watched thread puts off at each sign of life costs no turn. Nothing
  // for a participant that runs, is ready or waits without a deadline.
  virtual void MoveDeadline(LockstepParticipant& participant, std::int64_t deadlineMs) = 0;

  virtual void HoldTime(bool hold) = 0;
  virtual bool IsTimeHeld() const = 0;

  // Watches for a participant that holds the turn for `thresholdMs` of real time without
  // blocking (a loop that forgot to sleep would freeze the session silently). An empty report
  // ends the watching; once this returns, the report that was replaced is not running and will
  // not be called again.
  virtual void SetStallReport(StallReport report, std::uint32_t thresholdMs) = 0;
};

// The participant the calling thread is bound to, and its lockstep; both null for a thread
// that takes part in nothing.
struct LockstepBinding {
  Lockstep* lockstep = nullptr;
  LockstepParticipant* participant = nullptr;
};

LockstepBinding CurrentLockstepBinding();
// Set by Begin and cleared by End of a Lockstep implementation.
void BindCurrentThread(LockstepBinding binding);

// Sleeps `ms` of session time on `lockstep` as the calling participant, or, for a thread that
// takes part in nothing, as a participant for the length of the sleep.
void LockstepSleep(Lockstep& lockstep, std::uint32_t ms);

// The calling thread takes part in `lockstep` (when it is not null) from construction to
// destruction: a headless driver standing in for the user, a test's main thread.
class LockstepParticipation {
 public:
  LockstepParticipation(Lockstep* lockstep, std::string name);
  ~LockstepParticipation();

  LockstepParticipation(const LockstepParticipation&) = delete;
  LockstepParticipation& operator=(const LockstepParticipation&) = delete;

 private:
  Lockstep* const lockstep_;
  LockstepParticipant* participant_ = nullptr;
};

}  // namespace platform
