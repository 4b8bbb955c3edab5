#include "testing/fake_serial_line.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {
namespace {

constexpr int kNothingReady = -1;

// One open of a port's shared fake. It forwards only while it holds the fake open, so a line
// whose open failed because another one holds the device can neither use nor close it.
class FakeLineHandle final : public SerialLine {
 public:
  explicit FakeLineHandle(std::shared_ptr<FakeSerialLine> line) : line_(std::move(line)) {}
  ~FakeLineHandle() override { Close(); }

  FakeLineHandle(const FakeLineHandle&) = delete;
  FakeLineHandle& operator=(const FakeLineHandle&) = delete;

  int Open(const LineSettings& settings) override {
    if (holdsOpen_) {
      return kDeviceBusy;
    }
    const int result = line_->Open(settings);
    holdsOpen_ = result == kOk;
    return result;
  }
  void Close() override {
    if (holdsOpen_) {
      line_->Close();
      holdsOpen_ = false;
    }
  }
  bool IsOpen() const override { return holdsOpen_; }
  std::size_t Read(std::uint8_t* buffer, std::size_t maximum) override {
    return holdsOpen_ ? line_->Read(buffer, maximum) : 0;
  }
  std::size_t Write(const std::uint8_t* bytes, std::size_t count, int timeout_ms) override {
    return holdsOpen_ ? line_->Write(bytes, count, timeout_ms) : 0;
  }
  bool PurgeInput() override { return holdsOpen_ && line_->PurgeInput(); }
  bool PurgeOutput() override { return holdsOpen_ && line_->PurgeOutput(); }
  int WaitForReceive(int timeout_ms) override {
    return holdsOpen_ ? line_->WaitForReceive(timeout_ms) : kWaitLineGone;
  }
  void WakeWaiter() override { line_->WakeWaiter(); }
  LineState FetchAndClearErrors() override {
    return holdsOpen_ ? line_->FetchAndClearErrors() : LineState{};
  }

 private:
  std::shared_ptr<FakeSerialLine> line_;
  bool holdsOpen_ = false;
};

}  // namespace

int FakeSerialLine::Open(const LineSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) {
    return kDeviceBusy;
  }
  if (openResult_ != kOk) {
    return openResult_;
  }
  open_ = true;
  gone_ = false;
  woken_ = false;
  received_.clear();
  pendingErrors_ = 0;
  settings_ = settings;
  ++openCount_;
  return kOk;
}

void FakeSerialLine::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    received_.clear();
  }
  SignalChange();
}

void FakeSerialLine::ReleaseChunkIfIdle() {
  if (received_.empty() && !chunks_.empty()) {
    received_ = std::move(chunks_.front());
    chunks_.pop_front();
  }
}

std::size_t FakeSerialLine::Read(std::uint8_t* buffer, std::size_t maximum) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || gone_) {
    return 0;
  }
  ReleaseChunkIfIdle();
  const std::size_t count = std::min(maximum, received_.size());
  std::memcpy(buffer, received_.data(), count);
  received_.erase(0, count);
  return count;
}

std::size_t FakeSerialLine::Write(const std::uint8_t* bytes, std::size_t count, int timeout_ms) {
  Responder responder;
  std::string written(reinterpret_cast<const char*>(bytes), count);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastWriteTimeout_ = timeout_ms;
    if (!open_ || gone_ || failWrites_ || count == 0) {
      return 0;
    }
    writes_.push_back(written);
    responder = responder_;
  }
  if (responder) {
    responder(*this, written);
  }
  return count;
}

bool FakeSerialLine::PurgeInput() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++purgeInputCount_;
  if (!open_ || gone_) {
    return false;
  }
  received_.clear();
  return true;
}

bool FakeSerialLine::PurgeOutput() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++purgeOutputCount_;
  return open_ && !gone_;
}

int FakeSerialLine::ReadyWaitResult() {
  if (!open_ || gone_) {
    return kWaitLineGone;
  }
  ReleaseChunkIfIdle();
  if (!received_.empty()) {
    return kWaitBytesWaiting;
  }
  if (woken_) {
    woken_ = false;
    return kWaitWoken;
  }
  return kNothingReady;
}

int FakeSerialLine::WaitForReceive(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const int ready = ReadyWaitResult();
  if (ready != kNothingReady) {
    return ready;
  }
  return WaitAfterNothingReady(lock, timeout_ms);
}

int FakeSerialLine::WaitAfterNothingReady(std::unique_lock<std::mutex>& lock, int timeout_ms) {
  if (waitObserver_) {
    WaitObserver observer = waitObserver_;
    lock.unlock();
    observer(timeout_ms);
    lock.lock();
  } else if (blockingWaits_) {
    // Every change that can end the wait is made under the lock and signalled after it, so a
    // change made after this look sets the event again: none is missed.
    changed_.Reset();
    lock.unlock();
    changed_.Wait(static_cast<std::uint32_t>(std::max(timeout_ms, 0)));
    lock.lock();
  }
  const int ready = ReadyWaitResult();
  return ready == kNothingReady ? kWaitTimedOut : ready;
}

void FakeSerialLine::WakeWaiter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  SignalChange();
}

LineState FakeSerialLine::FetchAndClearErrors() {
  std::lock_guard<std::mutex> lock(mutex_);
  LineState state;
  if (!open_ || gone_) {
    return state;
  }
  ReleaseChunkIfIdle();
  state.errorFlags = pendingErrors_;
  state.bytesQueued = received_.size();
  pendingErrors_ = 0;
  return state;
}

void FakeSerialLine::QueueInput(std::string_view bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.append(bytes);
  }
  if (!bytes.empty()) {
    SignalChange();
  }
}

void FakeSerialLine::ScriptChunks(const std::vector<std::string>& chunks) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.insert(chunks_.end(), chunks.begin(), chunks.end());
  }
  if (!chunks.empty()) {
    SignalChange();
  }
}

void FakeSerialLine::InjectLineErrors(std::uint32_t flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  pendingErrors_ |= flags;
}

void FakeSerialLine::SetOpenResult(int result) {
  std::lock_guard<std::mutex> lock(mutex_);
  openResult_ = result;
}

void FakeSerialLine::SetGone(bool gone) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = gone;
  }
  if (gone) {
    SignalChange();
  }
}

void FakeSerialLine::SetWriteFailure(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  failWrites_ = fail;
}

void FakeSerialLine::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

void FakeSerialLine::SetWaitObserver(WaitObserver observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  waitObserver_ = std::move(observer);
}

void FakeSerialLine::SetBlockingWaits(bool blocking) {
  std::lock_guard<std::mutex> lock(mutex_);
  blockingWaits_ = blocking;
}

std::string FakeSerialLine::JoinedWrites() const {
  std::string all;
  for (const std::string& write : writes_) {
    all += write;
  }
  return all;
}

std::string FakeSerialLine::Written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return JoinedWrites();
}

std::string FakeSerialLine::TakeWritten() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string all = JoinedWrites();
  writes_.clear();
  return all;
}

std::size_t FakeSerialLine::InputQueued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

std::size_t FakeSerialLine::ChunksPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_.size();
}

std::shared_ptr<FakeSerialLine> FakeSerialLineProvider::SharedLine(int portNumber) {
  std::shared_ptr<FakeSerialLine>& line = lines_[portNumber];
  if (!line) {
    line = std::make_shared<FakeSerialLine>();
  }
  return line;
}

FakeSerialLine& FakeSerialLineProvider::Line(int portNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  return *SharedLine(portNumber);
}

void FakeSerialLineProvider::SetMissing(int portNumber, bool missing) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (missing) {
    missing_.insert(portNumber);
  } else {
    missing_.erase(portNumber);
  }
}

int FakeSerialLineProvider::CreatedCount(int portNumber) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = created_.find(portNumber);
  return found == created_.end() ? 0 : found->second;
}

std::unique_ptr<SerialLine> FakeSerialLineProvider::CreateLine(int portNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (missing_.count(portNumber) != 0) {
    return nullptr;
  }
  ++created_[portNumber];
  return std::make_unique<FakeLineHandle>(SharedLine(portNumber));
}

}  // namespace platform
