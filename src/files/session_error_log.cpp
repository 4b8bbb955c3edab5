#include "files/session_error_log.h"

#include <cstddef>
#include <string>
#include <utility>

#include "platform/lockstep.h"

CSessionErrorLog::CSessionErrorLog(platform::UserInterface* ui) : file_(ui) {}

int CSessionErrorLog::Open(std::string_view baseName) {
  std::string name(baseName);
  name += kExtension;
  const std::lock_guard<std::mutex> guard(mutex_);
  lineBroken_ = false;
  {
    const std::lock_guard<std::mutex> keptGuard(keptMutex_);
    kept_.clear();
  }
  linesLost_.store(0);
  return file_.Open(name, false, false, false, false);
}

void CSessionErrorLog::Close() {
  const std::lock_guard<std::mutex> guard(mutex_);
  file_.Close();
}

bool CSessionErrorLog::IsOpen() const {
  const std::lock_guard<std::mutex> guard(mutex_);
  return file_.IsOpen();
}

// After a refused write (disk full) the start of a line may stand on disk; the next text
// begins on a line of its own so that both stay readable.
int CSessionErrorLog::Write(std::string_view text) {
  const std::lock_guard<std::mutex> guard(mutex_);
  if (lineBroken_) {
    const int ended = file_.WriteLine("\n");
    if (ended != kOk) {
      return ended;
    }
    lineBroken_ = false;
  }
  const int written = file_.WriteLine(text);
  lineBroken_ = written == kWriteFailed;
  return written;
}

void CSessionErrorLog::SetWriter(CSessionFileWriter* writer, platform::Clock* clock) {
  writer_ = writer;
  clock_ = clock;
}

bool CSessionErrorLog::PostsThroughWriter() const {
  if (writer_ == nullptr) {
    return false;
  }
  platform::Lockstep* const lockstep = clock_ != nullptr ? clock_->GetLockstep() : nullptr;
  return lockstep == nullptr || platform::CurrentLockstepBinding().lockstep == lockstep;
}

void CSessionErrorLog::Post(std::string_view text) {
  if (!IsOpen()) {
    return;
  }
  std::string line(text);
  if (!PostsThroughWriter()) {
    WriteKeeping(line);
    return;
  }
  auto job = [this, line] { WriteKeeping(line); };
  if (!writer_->Write(std::move(job))) {
    Keep(std::move(line));
  }
}

// The kept texts go first, so the file keeps the order in which the session wrote them. They
// are written outside the lock of the kept texts: a write that hangs (a stalled disk) must not
// hold up the owner who takes them at the end.
void CSessionErrorLog::WriteKeeping(const std::string& text) {
  std::deque<std::string> pending;
  {
    const std::lock_guard<std::mutex> keptGuard(keptMutex_);
    pending.swap(kept_);
  }
  pending.push_back(text);
  std::size_t written = 0;
  while (written < pending.size() && Write(pending[written]) == kOk) {
    ++written;
  }
  const std::lock_guard<std::mutex> keptGuard(keptMutex_);
  kept_.insert(kept_.begin(), pending.begin() + static_cast<std::ptrdiff_t>(written),
               pending.end());
  while (kept_.size() > kMaxKeptLines) {
    kept_.pop_front();
    linesLost_.fetch_add(1);
  }
}

void CSessionErrorLog::Keep(std::string text) {
  const std::lock_guard<std::mutex> keptGuard(keptMutex_);
  kept_.push_back(std::move(text));
  if (kept_.size() > kMaxKeptLines) {
    kept_.pop_front();
    linesLost_.fetch_add(1);
  }
}

std::vector<std::string> CSessionErrorLog::TakeKeptLines() {
  const std::lock_guard<std::mutex> keptGuard(keptMutex_);
  std::vector<std::string> lines(kept_.begin(), kept_.end());
  kept_.clear();
  return lines;
}
