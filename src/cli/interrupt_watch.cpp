#include "cli/interrupt_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace cli {

namespace {

void WriteGiveUpTextAndLeave() {
  const std::string_view text = InterruptWatch::kGiveUpText;
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
  std::_Exit(1);
}

}  // namespace

InterruptWatch::InterruptWatch(std::uint32_t graceMs, GiveUp giveUp)
    : graceMs_(graceMs), giveUp_(giveUp ? std::move(giveUp) : GiveUp(WriteGiveUpTextAndLeave)) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, &previousMask_);
  descriptor_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  endDescriptor_ = eventfd(0, EFD_CLOEXEC);
  if (descriptor_ >= 0 && endDescriptor_ >= 0) {
    guard_ = std::thread([this] { Guard(); });
  }
}

InterruptWatch::~InterruptWatch() {
  if (guard_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(endDescriptor_, &one, sizeof one);
    guard_.join();
  }
  for (int descriptor : {descriptor_, endDescriptor_}) {
    if (descriptor >= 0) {
      close(descriptor);
    }
  }
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void InterruptWatch::Guard() {
  if (!AwaitSignal()) {
    return;
  }
  if (!RunEndsWithin(graceMs_)) {
    giveUp_();
  }
}

// True once a signal came; false when the run ended first.
bool InterruptWatch::AwaitSignal() {
  pollfd watched[] = {{descriptor_, POLLIN, 0}, {endDescriptor_, POLLIN, 0}};
  while (true) {
    if (poll(watched, 2, -1) < 0) {
      continue;  // a stop and resume of the process (EINTR)
    }
    if ((watched[1].revents & POLLIN) != 0) {
      return false;
    }
    if ((watched[0].revents & POLLIN) != 0) {
      TakeSignals();
      if (interrupted_.load()) {
        return true;
      }
    }
  }
}

// Real time by nature: the session's own clock may be the thing that stands still.
bool InterruptWatch::RunEndsWithin(std::uint32_t ms) {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(ms);
  pollfd watched[] = {{endDescriptor_, POLLIN, 0}};
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    const int ready = poll(watched, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready > 0) {
      return true;
    }
    if (ready == 0) {
      return false;
    }
  }
}

void InterruptWatch::TakeSignals() {
  signalfd_siginfo info;
  while (read(descriptor_, &info, sizeof info) == sizeof info) {
    interrupted_.store(true);
  }
}

}  // namespace cli
