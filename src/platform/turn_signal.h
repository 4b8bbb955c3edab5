// The signal that hands a participant of a lockstep clock (virtual_clock.h) its turn: one
// thread gives it, the one thread that owns the turn waits for it.
//
// A hand-over is the costly step of a session in virtual time: a closed-loop hour hands the
// turn between its threads many thousand times. Sleeping in the kernel and being woken there
// costs two system calls and, when the threads run on different processors, the time the
// sleeping processor takes to wake. So a waiter first looks for the signal for a short spell of
// real time: a turn that comes back within it is taken without any system call, and a giver
// that finds nobody asleep makes none either. A waiter looks only while its turns come back
// within a look, so a thread that waits long sleeps at once. Only a few waiters of one clock look
// at a time, fewer than the processors the process may use: on a process confined to one processor
// a look could only take time from the thread that is to give the signal, so there every waiter
// sleeps at once.
//
// Threads: Give from any thread; Await only from the one thread that waits for this signal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

class TurnSignal {
 public:
  // How long and by how many waiters at once the signals of one clock are looked for: on a
  // machine of few processors, waiters that all look would take them from the one thread
  // that runs.
  struct Look {
    std::chrono::nanoseconds length{0};
    int mostLookers = 0;
    std::atomic<int> lookers{0};
    // Waits still to sleep at once after a looker was put off its processor (below).
    std::atomic<int> waitsWithoutLook{0};
  };

  // `look` must outlive the signal.
  explicit TurnSignal(Look& look);

  TurnSignal(const TurnSignal&) = delete;
  TurnSignal& operator=(const TurnSignal&) = delete;

  void Give();
  // Returns once a signal was given since the last return, taking it.
  void Await();

  // Sets the look for this process from the processors it may run on and the system's load
  // average (see LookersFor).
  static void SetLookForThisProcess(Look& look);
  // How many waiters may look at once: as many as processors stand idle on average beside the
  // one that runs, at most kMostLookers; none on one processor, none on a machine whose
  // processors are all taken (where a looker is put off its processor and misses its signal,
  // see kLoadedGap), none when the load is not known.
  static int LookersFor(int processors, std::optional<double> loadAverage);
  static constexpr std::chrono::nanoseconds kLookLength = std::chrono::microseconds(100);
  static constexpr int kMostLookers = 3;
  // A looker that finds it was off its processor for this long during its look takes the
  // machine for loaded: a waiter that looks but does not run misses its signal until the
  // system runs it again (a giver wakes only sleepers), which on a full machine is a whole time
  // slice. The next kWaitsWithoutLookWhenLoaded waits of the clock then sleep at once.
  static constexpr std::chrono::nanoseconds kLoadedGap = std::chrono::microseconds(50);
  static constexpr int kWaitsWithoutLookWhenLoaded = 1000;

 private:
  enum State : std::uint32_t { kIdle = 0, kGiven = 1, kAsleep = 2 };

  bool TryTake();
  bool LookForSignal();
  bool MayLookNow();
  void Sleep();

  Look& look_;
  bool looking_ = true;  // whether the next wait looks first; only the waiting thread uses it
  std::atomic<std::uint32_t> state_{kIdle};
};

}  // namespace platform
