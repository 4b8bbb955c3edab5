// InterruptWatch: Ctrl-C (SIGINT) and SIGTERM end a headless session in order — the session is
// closed as a window would be, its files stay whole and the summary is printed — instead of
// killing the process between two lines. The signals are blocked for the whole process and
// read from a signal descriptor, so no handler and no global flag are needed; threads started
// afterwards inherit the blocked mask.
//
// Threads: construct on the main thread before any other thread starts; Interrupted on that
// thread.
#pragma once

#include <signal.h>

namespace cli {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();

  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // True once a signal has arrived (it stays true).
  bool Interrupted();

 private:
  sigset_t previousMask_;
  int descriptor_ = -1;
  bool interrupted_ = false;
};

}  // namespace cli
