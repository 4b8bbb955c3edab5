// The seam between the serial-port class and the operating system's serial devices: one line
// opened exclusively with its line settings, non-waiting reads, completed writes, purges, a wait
// for received bytes, and the line-error flags the device reports.
//
// Production code gets its lines from a SerialLineProvider that maps the port numbers of the
// configuration ("Com1".."Com8") to devices; tests give a provider of scripted fake lines.
//
// Threads: Open and Close must not overlap any other call on the same line. WakeWaiter may be
// called from any thread at any time while the line object exists. The other operations may be
// made from different threads, but at most one call of each operation at a time (drivers
// serialise their exchanges with their device lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Parity codes of the configuration. Space parity is never asked for.
inline constexpr int kParityNone = 0;
inline constexpr int kParityOdd = 1;
inline constexpr int kParityEven = 2;
inline constexpr int kParityMark = 3;

// Stop-bit codes of the configuration.
inline constexpr int kStopBitsOne = 0;
inline constexpr int kStopBitsOneAndAHalf = 1;
inline constexpr int kStopBitsTwo = 2;

// Line-error flags as a bit set: the bits the serial drivers have always used for them.
inline constexpr std::uint32_t kLineErrorOverrun = 1u << 1;
inline constexpr std::uint32_t kLineErrorParity = 1u << 2;
inline constexpr std::uint32_t kLineErrorFraming = 1u << 3;

struct LineSettings {
  long baud = 9600;
  int parity = kParityNone;
  int dataBits = 8;
  int stopBits = kStopBitsOne;
  bool rtsCts = false;
};

// What the line has seen since the previous fetch: error flags (cleared by the fetch) and the
// number of received bytes waiting to be read.
struct LineState {
  std::uint32_t errorFlags = 0;
  std::size_t bytesQueued = 0;
};

class SerialLine {
 public:
  // Results of Open.
  static constexpr int kOk = 0;
  static constexpr int kCannotOpen = -1;           // no such device, or no permission
  static constexpr int kDeviceBusy = -2;           // another user holds the device
  static constexpr int kUnsupportedSettings = -3;  // this system cannot run these settings
  static constexpr int kSettingsRefused = -4;      // the device refused the settings

  // Results of WaitForReceive.
  static constexpr int kWaitTimedOut = 0;
  static constexpr int kWaitBytesWaiting = 1;
  static constexpr int kWaitWoken = 2;
  static constexpr int kWaitLineGone = 3;  // closed, or the device has disappeared

  virtual ~SerialLine() = default;

  // Opens the device exclusively (a second open, by this or another program, fails with
  // kDeviceBusy), applies the settings, and starts with empty queues and no error flags.
  virtual int Open(const LineSettings& settings) = 0;
  // Discards whatever is still queued in both directions and releases the device. Nothing
  // happens on a closed line.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Reads at most `maximum` bytes of what has already been received; never waits. 0 when
  // nothing is waiting, the line is closed or the device has gone.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t maximum) = 0;
  // Writes the bytes and waits until they have left the line or `timeout_ms` has passed;
  // returns how many left the line (bytes still queued at the time-out are discarded). 0 when
  // the line is closed, the write failed or the device has gone.
  virtual std::size_t Write(const std::uint8_t* bytes, std::size_t count, int timeout_ms) = 0;

  // Discard received bytes not yet read / bytes not yet sent. False on a closed or gone line.
  virtual bool PurgeInput() = 0;
  virtual bool PurgeOutput() = 0;

  // Waits at most `timeout_ms` for received bytes; returns at once when bytes are already
  // waiting or when WakeWaiter was called since the last wait ended.
  virtual int WaitForReceive(int timeout_ms) = 0;
  // Ends the wait that is running, or the next one, at once with kWaitWoken.
  virtual void WakeWaiter() = 0;

  // Fetches and clears the error flags gathered since the previous fetch, with the number of
  // bytes waiting. Devices that keep no error counters (pseudo-terminals) report no flags.
  virtual LineState FetchAndClearErrors() = 0;
};

class SerialLineProvider {
 public:
  virtual ~SerialLineProvider() = default;

  // A closed line for port `portNumber` (1..8 name "Com1".."Com8"); null when there is no
  // device for that number.
  //
  // Threads: any thread.
  virtual std::unique_ptr<SerialLine> CreateLine(int portNumber) = 0;
};

}  // namespace platform
