// InterruptWatch: Ctrl-C (SIGINT) and SIGTERM end a headless session in order — the session is
// closed as a window would be, its files stay whole and the summary is printed — instead of
// killing the process between two lines. The signals are blocked for the whole process and
// read from a signal descriptor, so no handler and no global flag are needed; threads started
// afterwards inherit the blocked mask.
//
// A guard thread reads the descriptor. It runs on the real clock and outside the session's
// lockstep on purpose: a write that never returns (a file system whose server has gone) holds
// the lockstep turn, and with it the main thread that would end the run. Once a signal has
// come, the run has the grace period to end in order; if it has not ended by then, the guard
// says so on stderr and ends the process with exit status 1 (what is on disk stays; the line
// being written may be cut, and fails its checksum).
//
// Threads: construct on the main thread before any other thread starts; Interrupted from any
// thread.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

namespace cli {

class InterruptWatch {
 public:
  // Real milliseconds a run has after the first signal to end in order.
  static constexpr std::uint32_t kGraceMs = 30000;
  static constexpr std::string_view kGiveUpText =
      "peloran-cli: the run does not end in order (a file write does not return); it ends now "
      "with what is on disk.\n";
  // What the guard does when the grace period has run out; by default it writes kGiveUpText to
  // stderr and ends the process with status 1.
  using GiveUp = std::function<void()>;

  explicit InterruptWatch(std::uint32_t graceMs = kGraceMs, GiveUp giveUp = {});
  ~InterruptWatch();

  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // True once a signal has arrived (it stays true).
  bool Interrupted() const { return interrupted_.load(); }

 private:
  void Guard();
  bool AwaitSignal();
  bool RunEndsWithin(std::uint32_t ms);
  void TakeSignals();

  const std::uint32_t graceMs_;
  GiveUp giveUp_;
  sigset_t previousMask_;
  int descriptor_ = -1;
  // Written by the destructor: the run has ended and the guard may go.
  int endDescriptor_ = -1;
  std::atomic<bool> interrupted_{false};
  std::thread guard_;
};

}  // namespace cli
