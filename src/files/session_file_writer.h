// CSessionFileWriter: the thread that writes a session's data, error and monitor files, so
// that the control thread never waits for a disk. Writers hand it a job (one whole line to
// write, with its flush); the jobs run one after the other in the order they were handed in,
// so the lines stand in each file in the order the session produced them.
//
// The queue is bounded: when the disk is so slow that `capacity` jobs wait, a further job is
// refused at once (Submit says false) and the caller counts its line as lost, as it counts a
// line the disk refused.
//
// On a clock with a lockstep the thread takes part in it as "file writer": it runs when the
// session's threads wait, so a run on virtual time writes the same bytes at the same session
// seconds every time. There, Write runs a line at once on the calling thread when nothing
// waits before it: on session time a write that blocks in the system holds the whole lockstep
// whichever thread makes it, and handing every line over would cost two thread switches a
// line (a simulated day would take several times as long).
//
// Threads: Submit from any thread; Drain and Stop from the owner (the document), never from
// a job; the destructor stops the thread and waits for it without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/semaphore.h"
#include "platform/worker_thread.h"

class CSessionFileWriter {
 public:
  using Job = std::function<void()>;

  // About an hour of data lines at one line a second, with the error lines beside them.
  static constexpr std::size_t kDefaultCapacity = 4096;

  explicit CSessionFileWriter(platform::Clock& clock, std::size_t capacity = kDefaultCapacity);
  ~CSessionFileWriter();

  CSessionFileWriter(const CSessionFileWriter&) = delete;
  CSessionFileWriter& operator=(const CSessionFileWriter&) = delete;

  // Queues `job`; false (and the job is dropped) when the queue is full or the writer stopped.
  bool Submit(Job job);
  // A line of a session file: on a clock with a lockstep, run at once by the calling thread
  // (one of the lockstep's) when no job waits or runs; else queued as Submit does.
  bool Write(Job job);
  // Waits up to `timeoutMs` (of the clock's time) until every job handed in before has run;
  // true once they have. False means a write has not returned in that time (a stalled disk).
  bool Drain(std::uint32_t timeoutMs);
  // Jobs waiting or running.
  std::size_t Pending() const;
  // True while a job has run for longer than the last Drain or Stop allowed.
  bool IsStuck() const;
  // Ends the thread after the jobs queued before; false when it did not end within
  // `timeoutMs` (a write that does not return), the thread then stays and the object must be
  // kept alive.
  bool Stop(std::uint32_t timeoutMs);

 private:
  int Run();
  bool TakeJob(Job& job);
  void FinishJob();
  bool TryRunHere(const Job& job);

  platform::Clock& clock_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<Job> queue_;
  bool running_ = false;  // a job is being run
  bool stopping_ = false;
  bool stuck_ = false;
  platform::Semaphore work_;
  platform::Event idle_{true, true};
  std::unique_ptr<platform::WorkerThread> thread_;
};
