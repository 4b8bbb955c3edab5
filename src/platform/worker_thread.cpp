#include "platform/worker_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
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

WorkerThread::WorkerThread(Procedure procedure, ThreadPriority priority)
    : procedure_(std::move(procedure)), priority_(priority) {}

WorkerThread::~WorkerThread() {
  Join(kInfinite);
}

bool WorkerThread::Start() {
  std::lock_guard lock(mutex_);
  if (started_ || !procedure_) {
    return false;
  }
  try {
    thread_ = std::thread([this] { Run(); });
    handle_ = thread_.native_handle();
  } catch (const std::system_error&) {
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
  std::unique_lock lock(mutex_);
  if (!started_ || thread_.get_id() == std::this_thread::get_id()) {
    return false;
  }
  if (!WaitForEnd(lock, timeoutMs)) {
    return false;
  }
  // The procedure has returned; the thread does nothing more that needs the lock.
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
// CpuTime100ns either sees the thread still alive or its final total.
void WorkerThread::Run() {
  ApplyPriority();
  const int exitCode = procedure_();
  const std::uint64_t cpuTime = CpuClock100ns(CLOCK_THREAD_CPUTIME_ID);
  std::lock_guard lock(mutex_);
  finalCpuTime100ns_ = cpuTime;
  exitCode_ = exitCode;
  ended_.notify_all();
}

void WorkerThread::ApplyPriority() const {
  if (priority_ == ThreadPriority::kLowest) {
    // Best effort: a thread that keeps its inherited nice value still runs correctly.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNice);
  }
}

bool WorkerThread::WaitForEnd(std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs) {
  const auto hasEnded = [this] { return exitCode_.has_value(); };
  if (timeoutMs == kInfinite) {
    ended_.wait(lock, hasEnded);
    return true;
  }
  return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), hasEnded);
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
