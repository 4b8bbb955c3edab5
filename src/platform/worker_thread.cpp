#include "platform/worker_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <system_error>

namespace platform {

namespace {

constexpr int kLowestNice = 19;

std::uint64_t CpuClock100ns(clockid_t clock) {
  timespec used{};
  if (clock_gettime(clock, &used) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(used.tv_sec) * 10'000'000u +
         static_cast<std::uint64_t>(used.tv_nsec) / 100u;
}

}  // namespace

WorkerThread::WorkerThread(Procedure procedure, ThreadPriority priority, Clock* clock,
                           std::string name)
    : procedure_(std::move(procedure)),
      priority_(priority),
      lockstep_(clock != nullptr ? clock->GetLockstep() : nullptr),
      name_(std::move(name)) {}

WorkerThread::~WorkerThread() {
  Join(kInfinite);
}

bool WorkerThread::Start() {
  std::lock_guard lock(mutex_);
  if (started_ || !procedure_) {
    return false;
  }
  if (lockstep_ != nullptr) {
    participant_ = lockstep_->Enrol(name_);
  }
  try {
    thread_ = std::thread([this] { Run(); });
    handle_ = thread_.native_handle();
  } catch (const std::system_error&) {
    if (participant_ != nullptr) {
      lockstep_->End(*participant_);
      participant_ = nullptr;
    }
    return false;
  }
  started_ = true;
  return true;
}

bool WorkerThread::IsRunning() const {
  std::lock_guard lock(mutex_);
  return started_ && !exitCode_;
}

std::optional<int> WorkerThread::ExitCode() const {
  std::lock_guard lock(mutex_);
  return exitCode_;
}

bool WorkerThread::Join(std::uint32_t timeoutMs) {
  {
    std::lock_guard lock(mutex_);
    if (!started_ || thread_.get_id() == std::this_thread::get_id()) {
      return false;
    }
  }
  if (!ended_.Wait(timeoutMs)) {
    return false;
  }
  // The procedure has returned and the thread has given up its turn: what is left of it ends
  // without waiting for anything.
  std::lock_guard lock(joinMutex_);
  if (thread_.joinable()) {
    thread_.join();
  }
  return true;
}

std::uint64_t WorkerThread::CpuTime100ns() const {
  std::lock_guard lock(mutex_);
  if (!started_) {
    return 0;
  }
  if (exitCode_) {
    return finalCpuTime100ns_;
  }
  return RunningCpuTime100nsLocked();
}

// Records the exit code and the final processor time under the lock, so that a caller of
// CpuTime100ns either sees the thread still alive or its final total. The end is signalled
// while the thread still holds its turn, so a joiner in the lockstep goes on at the very
// instant the thread ended.
void WorkerThread::Run() {
  if (participant_ != nullptr) {
    lockstep_->Begin(*participant_);
  }
  ApplyPriority();
  const int exitCode = procedure_();
  const std::uint64_t cpuTime = CpuClock100ns(CLOCK_THREAD_CPUTIME_ID);
  {
    std::lock_guard lock(mutex_);
    finalCpuTime100ns_ = cpuTime;
    exitCode_ = exitCode;
  }
  ended_.Set();
  if (participant_ != nullptr) {
    lockstep_->End(*participant_);
  }
}

void WorkerThread::ApplyPriority() const {
  if (priority_ == ThreadPriority::kLowest) {
    // Best effort: a thread that keeps its inherited nice value still runs correctly.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNice);
  }
}

// Valid only while the procedure runs: until then the thread is alive and its handle usable.
std::uint64_t WorkerThread::RunningCpuTime100nsLocked() const {
  clockid_t clock{};
  if (pthread_getcpuclockid(handle_, &clock) != 0) {
    return 0;
  }
  return CpuClock100ns(clock);
}

}  // namespace platform
