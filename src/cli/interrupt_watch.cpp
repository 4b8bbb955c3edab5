#include "cli/interrupt_watch.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace cli {

InterruptWatch::InterruptWatch() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, &previousMask_);
  descriptor_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

InterruptWatch::~InterruptWatch() {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool InterruptWatch::Interrupted() {
  signalfd_siginfo info;
  while (descriptor_ >= 0 && read(descriptor_, &info, sizeof info) == sizeof info) {
    interrupted_ = true;
  }
  return interrupted_;
}

}  // namespace cli
