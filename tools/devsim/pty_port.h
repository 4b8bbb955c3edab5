// One pseudo-terminal that a device emulator serves: the program keeps the master side, the
// session opens the slave side by its path as if it were the device's serial port.
//
// The slave is set up raw before anyone opens it (8 bits, no echo, no line editing or
// signals, no CR/LF translation, no XON/XOFF), so that not even the first byte is changed,
// and then closed again: while no program holds the slave, the master reports a hang-up, and
// that is how the server sees a session open and close the line.
//
// Threads: one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace devsim {

class CPtyPort {
 public:
  // Bytes the slave side has not taken yet, kept for the next turn; beyond this they are
  // dropped, as a real line drops what nobody reads.
  static constexpr std::size_t kLongestPending = 64 * 1024;

  CPtyPort() = default;
  ~CPtyPort();
  CPtyPort(const CPtyPort&) = delete;
  CPtyPort& operator=(const CPtyPort&) = delete;

  // Creates the pair. False with the reason in `error`.
  bool Open(std::string& error);
  bool IsOpen() const { return master_ >= 0; }
  const std::string& SlavePath() const { return slavePath_; }
  int MasterDescriptor() const { return master_; }

  // A program holds the slave side open now (asked without waiting).
  bool PeerAttached() const;

  // What the slave side has sent, at most `maximum` bytes; empty when nothing waits.
  std::vector<std::uint8_t> Read(std::size_t maximum);
  // Hands `bytes` (after what is still pending) to the slave side as far as it takes them.
  void Write(std::span<const std::uint8_t> bytes);
  // Forgets what is pending (the peer has gone).
  void DropPending() { pending_.clear(); }

 private:
  int master_ = -1;
  std::string slavePath_;
  std::vector<std::uint8_t> pending_;
};

}  // namespace devsim
