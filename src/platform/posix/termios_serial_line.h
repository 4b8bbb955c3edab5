// A serial line on a Linux terminal device (a UART, a USB adapter or a pseudo-terminal).
//
// Exclusive use: the device is opened with TIOCEXCL, which stops other programs opening it,
// and an flock on the open file, which also stops a second open by this program and by
// programs running as root (TIOCEXCL does not stop those).
//
// Settings Linux cannot run are refused with kUnsupportedSettings rather than run
// approximately: 4 data bits (no Linux UART has them), and rates without a Linux speed
// constant (14400, 56000, 128000, 256000) when the driver refuses the arbitrary-speed interface
// or keeps a different speed. One and a half stop bits run as two.
//
// DTR is held off, and RTS too unless the CTS/RTS handshake is on (the driver then moves RTS
// itself). Devices without modem lines (pseudo-terminals) are opened all the same.
//
// Line errors come from the driver's interrupt counters (TIOCGICOUNT): overrun (hardware and
// buffer), parity and framing. Pseudo-terminals keep no counters and report none.
//
// A device that disappears while open (a USB adapter pulled, the far end of a pseudo-terminal
// closed) leaves the line "gone": reads and writes return 0, waits return kWaitLineGone after
// their time-out, until Close.
//
// Threads: as SerialLine.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/serial_line.h"

namespace platform {

class TermiosSerialLine final : public SerialLine {
 public:
  explicit TermiosSerialLine(std::string devicePath);
  ~TermiosSerialLine() override;

  TermiosSerialLine(const TermiosSerialLine&) = delete;
  TermiosSerialLine& operator=(const TermiosSerialLine&) = delete;

  const std::string& DevicePath() const { return devicePath_; }

  int Open(const LineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }

  std::size_t Read(std::uint8_t* buffer, std::size_t maximum) override;
  std::size_t Write(const std::uint8_t* bytes, std::size_t count, int timeout_ms) override;

  bool PurgeInput() override;
  bool PurgeOutput() override;

  int WaitForReceive(int timeout_ms) override;
  void WakeWaiter() override;

  LineState FetchAndClearErrors() override;

 private:
  struct ErrorCounters {
    long overrun = 0;
    long parity = 0;
    long framing = 0;
  };

  int ClaimDevice();
  int ApplySettings(const LineSettings& settings);
  int ApplyCustomRate(long baud);
  void HoldModemLinesOff(bool rtsCts);
  bool ReadErrorCounters(ErrorCounters& counters) const;
  bool IsUsable() const { return fd_ >= 0 && !gone_.load(); }
  void MarkGoneIfHungUp(short events);
  void MarkGone() { gone_.store(true); }
  using Deadline = std::chrono::steady_clock::time_point;
  std::size_t HandOver(const std::uint8_t* bytes, std::size_t count, Deadline deadline);
  std::size_t WaitUntilSent(std::size_t handedOver, Deadline deadline);
  bool TakeWakeUp();
  int WaitWhileGone(int timeout_ms);

  const std::string devicePath_;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> gone_{false};

  mutable std::mutex countersMutex_;
  bool countersAvailable_ = false;
  ErrorCounters lastCounters_;
};

}  // namespace platform
