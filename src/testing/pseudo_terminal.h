// A pseudo-terminal pair for tests of the real serial path: the code under test opens the
// slave device by its path, the test holds the master side and plays the device.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

class PseudoTerminal {
 public:
  // Long enough for any loaded machine; only a failing test ever waits this long.
  static constexpr int kPatience_ms = 5000;

  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool IsOpen() const { return master_ >= 0 && !slavePath_.empty(); }
  const std::string& SlavePath() const { return slavePath_; }
  // A descriptor of the slave side held by the test, for reading back its terminal settings.
  int SlaveDescriptor() const { return slave_; }

  // The device disappears: the slave side is hung up.
  void CloseMaster();

  // Sends bytes as the device; true when all of them were taken.
  bool Send(const std::string& bytes);
  // What the slave side sent, once `count` bytes have come or the patience ran out.
  std::string Receive(std::size_t count);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace testing_support
