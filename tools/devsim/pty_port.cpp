#include "devsim/pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace devsim {
namespace {

bool MakeRaw(int descriptor) {
  termios description{};
  if (tcgetattr(descriptor, &description) != 0) {
    return false;
  }
  cfmakeraw(&description);
  description.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR);
  description.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  description.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  description.c_cflag |= CS8 | CLOCAL | CREAD;
  description.c_cc[VMIN] = 0;
  description.c_cc[VTIME] = 0;
  return tcsetattr(descriptor, TCSANOW, &description) == 0;
}

}  // namespace

CPtyPort::~CPtyPort() {
  if (master_ >= 0) {
    close(master_);
  }
}

bool CPtyPort::Open(std::string& error) {
  int slave = -1;
  char name[256] = {};
  if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
    error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    master_ = -1;
    return false;
  }
  const bool raw = MakeRaw(slave);
  close(slave);
  const int flags = fcntl(master_, F_GETFL);
  if (!raw || flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0 ||
      fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) {
    error = std::string("cannot set up the pseudo-terminal ") + name;
    close(master_);
    master_ = -1;
    return false;
  }
  slavePath_ = name;
  return true;
}

bool CPtyPort::PeerAttached() const {
  pollfd watched{master_, POLLIN, 0};
  if (poll(&watched, 1, 0) < 0) {
    return false;
  }
  return (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

std::vector<std::uint8_t> CPtyPort::Read(std::size_t maximum) {
  std::vector<std::uint8_t> bytes(maximum);
  const ssize_t got = read(master_, bytes.data(), bytes.size());
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

void CPtyPort::Write(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  while (!pending_.empty()) {
    const ssize_t written = write(master_, pending_.data(), pending_.size());
    if (written <= 0) {
      break;
    }
    pending_.erase(pending_.begin(), pending_.begin() + written);
  }
  if (pending_.size() > kLongestPending) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(
                                                            pending_.size() - kLongestPending));
  }
}

}  // namespace devsim
