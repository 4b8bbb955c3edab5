#include "files/session_file_writer.h"

#include <climits>
#include <utility>

#include "platform/lockstep.h"

CSessionFileWriter::CSessionFileWriter(platform::Clock& clock, std::size_t capacity)
    : clock_(clock),
      capacity_(capacity == 0 ? 1 : capacity),
      work_(0, capacity_ + 1 > INT_MAX ? INT_MAX : static_cast<int>(capacity_ + 1)) {
  thread_ = std::make_unique<platform::WorkerThread>(
      [this] { return Run(); }, platform::ThreadPriority::kNormal, &clock, "file writer");
  thread_->Start();
}

CSessionFileWriter::~CSessionFileWriter() {
  Stop(platform::kInfinite);
}

bool CSessionFileWriter::Submit(Job job) {
  {
    const std::lock_guard guard(mutex_);
    if (stopping_ || queue_.size() >= capacity_) {
      return false;
    }
    queue_.push_back(std::move(job));
    idle_.Reset();
  }
  work_.Release();
  return true;
}

bool CSessionFileWriter::Write(Job job) {
  if (TryRunHere(job)) {
    return true;
  }
  return Submit(std::move(job));
}

// Marks the writer busy while the caller runs the job, so that a job handed in meanwhile waits
// for it and the lines keep their order.
bool CSessionFileWriter::TryRunHere(const Job& job) {
  platform::Lockstep* const lockstep = clock_.GetLockstep();
  if (lockstep == nullptr || platform::CurrentLockstepBinding().lockstep != lockstep) {
    return false;
  }
  {
    const std::lock_guard guard(mutex_);
    if (stopping_ || running_ || !queue_.empty()) {
      return false;
    }
    running_ = true;
    idle_.Reset();
  }
  job();
  bool queuedMeanwhile = false;
  {
    const std::lock_guard guard(mutex_);
    running_ = false;
    stuck_ = false;
    queuedMeanwhile = !queue_.empty();
    if (!queuedMeanwhile) {
      idle_.Set();
    }
  }
  if (queuedMeanwhile) {
    work_.Release();
  }
  return true;
}

std::size_t CSessionFileWriter::Pending() const {
  const std::lock_guard guard(mutex_);
  return queue_.size() + (running_ ? 1 : 0);
}

bool CSessionFileWriter::IsStuck() const {
  const std::lock_guard guard(mutex_);
  return stuck_ && running_;
}

bool CSessionFileWriter::Drain(std::uint32_t timeoutMs) {
  const bool drained = idle_.Wait(timeoutMs);
  const std::lock_guard guard(mutex_);
  stuck_ = !drained && running_;
  return drained;
}

bool CSessionFileWriter::Stop(std::uint32_t timeoutMs) {
  {
    const std::lock_guard guard(mutex_);
    if (!stopping_) {
      stopping_ = true;
      work_.Release();
    }
  }
  if (!thread_->IsRunning() && thread_->ExitCode()) {
    return true;
  }
  const bool ended = thread_->Join(timeoutMs);
  if (!ended) {
    const std::lock_guard guard(mutex_);
    stuck_ = running_;
  }
  return ended;
}

// The stop is seen once the jobs queued before it have run: a closing session loses no line.
bool CSessionFileWriter::TakeJob(Job& job) {
  const std::lock_guard guard(mutex_);
  // A job that a caller runs itself goes first; it hands the queue back when it is done.
  if (queue_.empty() || running_) {
    return false;
  }
  job = std::move(queue_.front());
  queue_.pop_front();
  running_ = true;
  return true;
}

void CSessionFileWriter::FinishJob() {
  const std::lock_guard guard(mutex_);
  running_ = false;
  stuck_ = false;
  if (queue_.empty()) {
    idle_.Set();
  }
}

int CSessionFileWriter::Run() {
  for (;;) {
    work_.Wait(platform::kInfinite);
    Job job;
    while (TakeJob(job)) {
      job();
      job = nullptr;
      FinishJob();
    }
    const std::lock_guard guard(mutex_);
    if (stopping_ && queue_.empty()) {
      return 0;
    }
  }
}
