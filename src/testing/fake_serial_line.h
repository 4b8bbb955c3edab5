// A scripted serial line for driver tests, and a provider that hands such lines out by port
// number.
//
// The test plays the device: it queues bytes for the driver to receive (at once, or as a script
// of chunks of which one arrives each time the driver looks at the line and finds nothing
// waiting), reads back what the driver wrote, answers writes through a responder, injects line
// errors, and makes the device refuse to open, fail writes or disappear.
//
// Waits do not pass real time unless asked to: a wait with nothing to receive calls the wait
// observer (a test can advance its virtual clock or feed the next reply there) and then ends
// as timed out. With blocking waits switched on, a wait blocks on an event until bytes arrive,
// the line is woken or gone, or the time-out passes (for tests that feed a driver thread from
// the test thread). Like every wait of the sync layer it runs on session time for a thread
// that takes part in a lockstep clock, so a receive thread on a virtual clock waits for the
// session's seconds, and on the real steady clock for any other thread.
//
// The fake accepts every setting; the serial-port class checks them before it opens a line.
// Like a real device it can be opened by one user at a time, and opening starts with an empty
// receive queue and no error flags.
//
// Threads: every operation is safe from any thread. The responder and the wait observer are
// called without the fake's lock held, on the thread that wrote or waited.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/locked_copy.h"
#include "platform/serial_line.h"

namespace platform {

class FakeSerialLine final : public SerialLine {
 public:
  using Responder = std::function<void(FakeSerialLine& line, std::string_view written)>;
  using WaitObserver = std::function<void(int timeout_ms)>;

  // The line as a driver uses it.
  int Open(const LineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override { return platform::LockedCopy(mutex_, open_); }
  std::size_t Read(std::uint8_t* buffer, std::size_t maximum) override;
  std::size_t Write(const std::uint8_t* bytes, std::size_t count, int timeout_ms) override;
  bool PurgeInput() override;
  bool PurgeOutput() override;
  int WaitForReceive(int timeout_ms) override;
  void WakeWaiter() override;
  LineState FetchAndClearErrors() override;

  // The device, as the test plays it.
  void QueueInput(std::string_view bytes);
  void ScriptChunks(const std::vector<std::string>& chunks);
  void InjectLineErrors(std::uint32_t flags);
  // The result of every following open; kOk lets opens succeed again.
  void SetOpenResult(int result);
  // A gone device reads and writes nothing and ends every wait with kWaitLineGone.
  void SetGone(bool gone);
  void SetWriteFailure(bool fail);
  // Called after every successful write with the bytes of that write.
  void SetResponder(Responder responder);
  void SetWaitObserver(WaitObserver observer);
  void SetBlockingWaits(bool blocking);

  // What the driver did.
  std::string Written() const;  // every byte written since the last take
  // The same, one entry per write.
  std::vector<std::string> Writes() const { return platform::LockedCopy(mutex_, writes_); }
  std::string TakeWritten();          // Written(), then forgets it
  std::size_t InputQueued() const;    // bytes received and not yet read
  std::size_t ChunksPending() const;  // scripted chunks that have not arrived yet
  // Of the last successful open.
  LineSettings LastSettings() const { return platform::LockedCopy(mutex_, settings_); }
  // Successful opens, purges, and the time-out of the last write in ms.
  int OpenCount() const { return platform::LockedCopy(mutex_, openCount_); }
  int PurgeInputCount() const { return platform::LockedCopy(mutex_, purgeInputCount_); }
  int PurgeOutputCount() const { return platform::LockedCopy(mutex_, purgeOutputCount_); }
  int LastWriteTimeout() const { return platform::LockedCopy(mutex_, lastWriteTimeout_); }

 private:
  void ReleaseChunkIfIdle();
  int ReadyWaitResult();
  int WaitAfterNothingReady(std::unique_lock<std::mutex>& lock, int timeout_ms);
  void SignalChange() { changed_.Set(); }
  std::string JoinedWrites() const;

  mutable std::mutex mutex_;
  // Set after every change that can end a blocking wait (bytes, a wake-up, the line gone or
  // closed); the waiter resets it before its last look at the line.
  platform::Event changed_{false, false};
  bool open_ = false;
  bool gone_ = false;
  bool failWrites_ = false;
  bool blockingWaits_ = false;
  bool woken_ = false;
  int openResult_ = kOk;
  std::string received_;
  std::deque<std::string> chunks_;
  std::uint32_t pendingErrors_ = 0;
  std::vector<std::string> writes_;
  LineSettings settings_;
  int openCount_ = 0;
  int purgeInputCount_ = 0;
  int purgeOutputCount_ = 0;
  int lastWriteTimeout_ = 0;
  Responder responder_;
  WaitObserver waitObserver_;
};

class FakeSerialLineProvider final : public SerialLineProvider {
 public:
  // The fake behind port `portNumber`, made on first use. It lives as long as the provider or
  // the last line handed out for it, whichever is longer.
  FakeSerialLine& Line(int portNumber);
  // CreateLine gives null for a missing port, as for a device the computer does not have.
  void SetMissing(int portNumber, bool missing);
  // How many lines were handed out for the port.
  int CreatedCount(int portNumber) const;

  // A line on the shared fake of the port. Like separate opens of one device, only one line
  // of a port can be open at a time; destroying a line closes it.
  std::unique_ptr<SerialLine> CreateLine(int portNumber) override;

 private:
  std::shared_ptr<FakeSerialLine> SharedLine(int portNumber);

  mutable std::mutex mutex_;
  std::map<int, std::shared_ptr<FakeSerialLine>> lines_;
  std::map<int, int> created_;
  std::set<int> missing_;
};

}  // namespace platform
