// A worker thread of a session: created suspended around a procedure that returns an exit
// code, started once, never killed. A long procedure watches the session's stop signal (an
// Event, the running flag) often enough to end within about 100 ms of it; the owner sets that
// signal and then joins.
//
// On a clock with a lockstep (a virtual clock), the thread takes part in it from Start to its
// end under the name it was given: it runs only in its turn, and a Join waits on session time.
//
// Priority: kLowest gives the thread the nice value 19 when it starts (Linux keeps a nice
// value per thread, and every user may lower the priority of their own threads). kNormal
// leaves the nice value that the thread inherits from the thread that started it.
//
// Threads: Start, Join and the destructor are for the owner of the object (never the worker
// itself); IsRunning, ExitCode and CpuTime100ns may be called from any thread.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lockstep.h"

namespace platform {

enum class ThreadPriority { kNormal, kLowest };

class WorkerThread {
 public:
  // The procedure must not throw; its result is the thread's exit code.
  using Procedure = std::function<int()>;

  // `clock`, when given, must outlive the thread; its lockstep, if it has one, takes the thread
  // in as `name`.
  explicit WorkerThread(Procedure procedure, ThreadPriority priority = ThreadPriority::kNormal,
                        Clock* clock = nullptr, std::string name = "worker");
  // Waits without limit for a started thread to end: the owner must have made it end (stop
  // event, running flag) before destroying it.
  ~WorkerThread();

  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the thread. False when it was started before or the system could not create it.
  bool Start();
  // True from Start until the procedure has returned.
  bool IsRunning() const;
  // The procedure's result once it has returned; empty before (not started or still running).
  std::optional<int> ExitCode() const;
  // Waits up to `timeoutMs` (kInfinite: without limit, see waitable.h) for the thread to end;
  // true once it has ended. A time-out leaves the thread running. A thread that was never
  // started has nothing to wait for: false at once.
  bool Join(std::uint32_t timeoutMs);
  // Processor time the thread has used, kernel and user together, in units of 100 ns; 0 before
  // it started, its final total after it ended.
  std::uint64_t CpuTime100ns() const;

 private:
  void Run();
  void ApplyPriority() const;
  std::uint64_t RunningCpuTime100nsLocked() const;

  Procedure procedure_;
  const ThreadPriority priority_;
  Lockstep* const lockstep_;
  const std::string name_;
  LockstepParticipant* participant_ = nullptr;
  mutable std::mutex mutex_;
  Event ended_{true, false};
  std::mutex joinMutex_;
  std::thread thread_;
  pthread_t handle_{};
  bool started_ = false;
  std::optional<int> exitCode_;
  std::uint64_t finalCpuTime100ns_ = 0;
};

}  // namespace platform
