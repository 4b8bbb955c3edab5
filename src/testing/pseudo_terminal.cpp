#include "testing/pseudo_terminal.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace testing_support {

PseudoTerminal::PseudoTerminal() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
    slavePath_ = name;
  }
}

PseudoTerminal::~PseudoTerminal() {
  CloseMaster();
  if (slave_ >= 0) {
    close(slave_);
  }
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
}

bool PseudoTerminal::Send(const std::string& bytes) {
  return master_ >= 0 &&
         write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string PseudoTerminal::Receive(std::size_t count) {
  std::string got;
  while (master_ >= 0 && got.size() < count) {
    pollfd readable{master_, POLLIN, 0};
    if (poll(&readable, 1, kPatience_ms) <= 0) {
      break;
    }
    char buffer[256];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace testing_support
