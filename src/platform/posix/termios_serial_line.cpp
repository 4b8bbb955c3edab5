#include "platform/posix/termios_serial_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/posix/custom_baud_rate.h"
#include "platform/posix/termios_settings.h"

namespace platform {
namespace {

// A UART still decodes reliably when the two ends differ by up to about 2 %.
constexpr long kBaudTolerancePercent = 2;

// How often a write looks whether its bytes have left the transmit queue.
constexpr auto kDrainPollInterval = std::chrono::milliseconds(1);

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  if (left <= 0) {
    return 0;
  }
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

std::chrono::steady_clock::time_point DeadlineAfter(int timeout_ms) {
  return std::chrono::steady_clock::now() +
         std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
}

bool IsDeviceGoneError(int error) {
  return error == EIO || error == ENXIO || error == ENODEV;
}

}  // namespace

TermiosSerialLine::TermiosSerialLine(std::string devicePath)
    : devicePath_(std::move(devicePath)), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TermiosSerialLine::~TermiosSerialLine() {
  Close();
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
  }
}

int TermiosSerialLine::Open(const LineSettings& settings) {
  if (IsOpen()) {
    return kDeviceBusy;
  }
  termios check{};
  const int valid = MakeRawTermios(settings, check);
  if (valid != kOk) {
    return valid;
  }
  const int claimed = ClaimDevice();
  if (claimed != kOk) {
    return claimed;
  }
  const int applied = ApplySettings(settings);
  if (applied != kOk) {
    Close();
    return applied;
  }
  HoldModemLinesOff(settings.rtsCts);
  tcflush(fd_, TCIOFLUSH);
  std::lock_guard<std::mutex> lock(countersMutex_);
  countersAvailable_ = ReadErrorCounters(lastCounters_);
  return kOk;
}

int TermiosSerialLine::ClaimDevice() {
  const int fd = ::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return errno == EBUSY ? kDeviceBusy : kCannotOpen;
  }
  // The lock belongs to this open file: a second open, even by this process, cannot take it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? kDeviceBusy : kCannotOpen;
  }
  // Also keep out programs that do not look at locks (root still gets through this one).
  ioctl(fd, TIOCEXCL);
  fd_ = fd;
  gone_.store(false);
  return kOk;
}

int TermiosSerialLine::ApplySettings(const LineSettings& settings) {
  termios description{};
  if (tcgetattr(fd_, &description) != 0) {
    return kSettingsRefused;  // not a terminal device
  }
  const int made = MakeRawTermios(settings, description);
  if (made != kOk) {
    return made;
  }
  if (tcsetattr(fd_, TCSANOW, &description) != 0) {
    return kSettingsRefused;
  }
  if (StandardSpeed(settings.baud) == B0) {
    return ApplyCustomRate(settings.baud);
  }
  return kOk;
}

int TermiosSerialLine::ApplyCustomRate(long baud) {
  if (!SetCustomBaudRate(fd_, baud)) {
    return kUnsupportedSettings;
  }
  // Drivers clamp or replace speeds they cannot make; a line at the wrong speed only ever
  // delivers garbage, so refuse it.
  const long kept = ReadBaudRate(fd_);
  if (std::labs(kept - baud) * 100 > baud * kBaudTolerancePercent) {
    return kUnsupportedSettings;
  }
  return kOk;
}

void TermiosSerialLine::HoldModemLinesOff(bool rtsCts) {
  int lines = TIOCM_DTR;
  if (!rtsCts) {
    lines |= TIOCM_RTS;
  }
  // Devices without modem lines refuse this; there is then nothing to hold off.
  ioctl(fd_, TIOCMBIC, &lines);
}

bool TermiosSerialLine::ReadErrorCounters(ErrorCounters& counters) const {
  serial_icounter_struct interrupts{};
  if (ioctl(fd_, TIOCGICOUNT, &interrupts) != 0) {
    return false;
  }
  counters.overrun = static_cast<long>(interrupts.overrun) + interrupts.buf_overrun;
  counters.parity = interrupts.parity;
  counters.framing = interrupts.frame;
  return true;
}

void TermiosSerialLine::Close() {
  if (fd_ < 0) {
    return;
  }
  // Without the flush, close waits for unsent bytes for up to the driver's closing time
  // (30 s by default), for instance while CTS holds the line.
  tcflush(fd_, TCIOFLUSH);
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // releases the flock as well
  fd_ = -1;
  gone_.store(false);
  std::lock_guard<std::mutex> lock(countersMutex_);
  countersAvailable_ = false;
}

void TermiosSerialLine::MarkGoneIfHungUp(short events) {
  if ((events & kHangUpEvents) != 0) {
    MarkGone();
  }
}

std::size_t TermiosSerialLine::Read(std::uint8_t* buffer, std::size_t maximum) {
  if (!IsUsable() || maximum == 0) {
    return 0;
  }
  pollfd readable{fd_, POLLIN, 0};
  if (poll(&readable, 1, 0) <= 0) {
    return 0;
  }
  MarkGoneIfHungUp(readable.revents);
  if (!IsUsable() || (readable.revents & POLLIN) == 0) {
    return 0;
  }
  const ssize_t got = ::read(fd_, buffer, maximum);
  if (got > 0) {
    return static_cast<std::size_t>(got);
  }
  if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    MarkGone();
  }
  return 0;
}

std::size_t TermiosSerialLine::Write(const std::uint8_t* bytes, std::size_t count, int timeout_ms) {
  if (!IsUsable() || count == 0) {
    return 0;
  }
  const Deadline deadline = DeadlineAfter(timeout_ms);
  const std::size_t handedOver = HandOver(bytes, count, deadline);
  if (!IsUsable()) {
    return 0;
  }
  return WaitUntilSent(handedOver, deadline);
}

std::size_t TermiosSerialLine::HandOver(const std::uint8_t* bytes, std::size_t count,
                                        Deadline deadline) {
  std::size_t handedOver = 0;
  while (handedOver < count) {
    const ssize_t written = ::write(fd_, bytes + handedOver, count - handedOver);
    if (written > 0) {
      handedOver += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd_, POLLOUT, 0};
      const int ready = poll(&writable, 1, RemainingMs(deadline));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready <= 0) {
        break;  // the driver's buffer stayed full until the time-out
      }
      MarkGoneIfHungUp(writable.revents);
      if (!IsUsable()) {
        break;
      }
      continue;
    }
    MarkGone();
    break;
  }
  return handedOver;
}

std::size_t TermiosSerialLine::WaitUntilSent(std::size_t handedOver, Deadline deadline) {
  // tcdrain has no time-out and would hang for as long as CTS holds the line, so the
  // transmit queue is watched instead.
  while (true) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) {
      if (IsDeviceGoneError(errno)) {
        MarkGone();
        return 0;
      }
      return handedOver;  // no way to see the queue: what the driver took counts as sent
    }
    if (queued <= 0) {
      return handedOver;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // What could not leave in time is taken back, as a timed-out write does.
      tcflush(fd_, TCOFLUSH);
      const auto unsent = static_cast<std::size_t>(queued);
      return handedOver > unsent ? handedOver - unsent : 0;
    }
    std::this_thread::sleep_for(kDrainPollInterval);
  }
}

bool TermiosSerialLine::PurgeInput() {
  return IsUsable() && tcflush(fd_, TCIFLUSH) == 0;
}

bool TermiosSerialLine::PurgeOutput() {
  return IsUsable() && tcflush(fd_, TCOFLUSH) == 0;
}

int TermiosSerialLine::WaitForReceive(int timeout_ms) {
  if (fd_ < 0) {
    return kWaitLineGone;
  }
  if (gone_.load()) {
    return WaitWhileGone(timeout_ms);
  }
  const Deadline deadline = DeadlineAfter(timeout_ms);
  while (true) {
    pollfd watched[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = poll(watched, 2, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return kWaitTimedOut;
    }
    MarkGoneIfHungUp(watched[0].revents);
    if (gone_.load()) {
      return kWaitLineGone;
    }
    if ((watched[0].revents & POLLIN) != 0) {
      return kWaitBytesWaiting;
    }
    if (TakeWakeUp()) {
      return kWaitWoken;
    }
  }
}

int TermiosSerialLine::WaitWhileGone(int timeout_ms) {
  // A gone device answers every poll at once; waiting out the time-out keeps a driver's
  // receive loop from spinning until it notices.
  pollfd wake{wakeFd_, POLLIN, 0};
  const int ready = poll(&wake, 1, timeout_ms > 0 ? timeout_ms : 0);
  if (ready > 0) {
    TakeWakeUp();
  }
  return kWaitLineGone;
}

bool TermiosSerialLine::TakeWakeUp() {
  std::uint64_t count = 0;
  return wakeFd_ >= 0 && ::read(wakeFd_, &count, sizeof count) == sizeof count;
}

void TermiosSerialLine::WakeWaiter() {
  if (wakeFd_ < 0) {
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

LineState TermiosSerialLine::FetchAndClearErrors() {
  LineState state;
  if (!IsUsable()) {
    return state;
  }
  int queued = 0;
  if (ioctl(fd_, FIONREAD, &queued) == 0) {
    state.bytesQueued = queued > 0 ? static_cast<std::size_t>(queued) : 0;
  } else if (IsDeviceGoneError(errno)) {
    MarkGone();
    return state;
  }
  std::lock_guard<std::mutex> lock(countersMutex_);
  ErrorCounters now;
  if (!countersAvailable_ || !ReadErrorCounters(now)) {
    return state;
  }
  // The counters only ever grow (and wrap); any change is a new error.
  if (now.overrun != lastCounters_.overrun) {
    state.errorFlags |= kLineErrorOverrun;
  }
  if (now.parity != lastCounters_.parity) {
    state.errorFlags |= kLineErrorParity;
  }
  if (now.framing != lastCounters_.framing) {
    state.errorFlags |= kLineErrorFraming;
  }
  lastCounters_ = now;
  return state;
}

}  // namespace platform
