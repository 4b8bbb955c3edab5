// CMonitorDriver: the base of every patient-monitor driver. A monitor is the serial port it
// talks through, plus what all monitors share: a receive buffer, a condition code with fixed
// texts (MonitorStatus), three time stamps for the time-out rules, a new-data flag that the
// session's sampler takes under a lock, the link to the session and two log files (a
// checksummed data file and a raw dump file).
//
// A concrete driver supplies its protocol: it connects, scans and handles frames, and formats
// its data line. The base gives it the receive loop (ReceiveFrames), the time-out rules, the
// status rules, the validity rule shared by most monitors and the log files.
//
// A monitor whose port is not configured stays closed (serial status 13): GetStatus reports
// the serial text, IsDataValid is false and CheckForData answers kNotSetUp at once.
//
// Threads: SetBaseFileName and Connect run on the session-start thread (Connect may wait for
// the user); CheckForData, WriteDataLine, the receive buffer and GetReceiveFreeCount belong to
// the session's worker thread. GetStatus,
// GetMonitorStatus, IsDataValid and the time-stamp getters are safe from any thread at any
// time (the view reads them without a lock). SetNewData and TakeNewData are safe from any
// thread; they hold the driver's lock only for the flag.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/monitors/monitor_status.h"
#include "devices/serial_port.h"
#include "files/data_file.h"
#include "platform/clock.h"
#include "platform/result_codes.h"
#include "platform/semaphore.h"
#include "platform/user_interface_warnings.h"

class SessionInterface;

// What a protocol's framer says about the bytes at the front of the receive buffer.
enum class FrameVerdict {
  kInvalid,   // no frame starts at the first byte: drop it and search on
  kNeedMore,  // a frame may start here but has not fully arrived
  kFrame,     // a complete, well-formed frame of `length` bytes
};

struct FrameScan {
  FrameVerdict verdict = FrameVerdict::kNeedMore;
  std::size_t length = 0;

  static constexpr FrameScan Invalid() { return {FrameVerdict::kInvalid, 0}; }
  static constexpr FrameScan NeedMore() { return {FrameVerdict::kNeedMore, 0}; }
  static constexpr FrameScan Frame(std::size_t length) { return {FrameVerdict::kFrame, length}; }
};

// The names and titles of a driver's two log files. Each title format holds one "%s", which
// becomes the program's version text.
struct MonitorLogFiles {
  std::string_view dataExtension;    // ".asp"
  std::string_view dumpExtension;    // ".aaa"
  std::string_view dataTitleFormat;  // "PELORAN application A2000 data file. %s .\n"
  std::string_view dumpTitleFormat;  // "PELORAN application A2000 dump data file. %s .\n"
};

// Time-out limits of one driver; 0 switches a rule off.
struct MonitorTimeoutRules {
  std::uint32_t noMessage_ms = 0;  // no well-formed message: status 41
  std::uint32_t noData_ms = 0;     // no processed values: status at least 38
};

// True when more than `period_ms` have passed from tick count `since` to tick count `now`,
// right across the wrap of the 32-bit millisecond counter.
constexpr bool HasTimePassed(std::uint32_t now, std::uint32_t since, std::uint32_t period_ms) {
  return platform::TickElapsedMs(since, now) > period_ms;
}

class CMonitorDriver : public CSerialPort {
 public:
  // Results of CheckForData (16-bit).
  static constexpr std::uint16_t kNothingNew = 0;
  static constexpr std::uint16_t kIncompleteFrame = 0xFFFA;
  static constexpr std::uint16_t kNewValues = 0xFFF5;
  static constexpr std::uint16_t kNotSetUp = 0xFFFF;

  // Results of Connect.
  static constexpr int kConnected = 0;
  static constexpr int kNotConnected = -1;
  static constexpr int kConnectStopped = ::kAborted;
  static constexpr int kUnusable = ::kUnusable;

  static constexpr std::size_t kReceiveBufferSize = 6300;
  // Processed values older than this make a monitor's data invalid.
  static constexpr std::uint32_t kDataValidFor_ms = 15000;
  // Bytes that have not completed a frame for this long lose their first byte.
  static constexpr std::uint32_t kStuckBytes_ms = 1000;

  // The port starts closed ("Off", 9600 baud, no parity, 8 data bits, 1 stop bit, no
  // handshake), status 42, empty buffer, no new data, no session; the time stamps are now.
  // `lines` and `ui` as for CSerialPort; `clock` gives the tick counts of the time stamps (the
  // session's clock). All three must outlive the driver.
  CMonitorDriver(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                 platform::Clock& clock);
  // Closes the port and both log files.
  ~CMonitorDriver() override;

  // The serial status when the port reports one (13 for a closed port, line errors), else the
  // monitor status; `text` gets the padded text.
  std::int16_t GetStatus(std::string& text) override;

  // Given the session that owns the driver: stores it, opens the log files, finds and sets up
  // the device. kConnected, kConnectStopped (the user or the session stopped), kUnusable (a
  // message was shown, status 42) or kNotConnected (port not open, or connected already).
  virtual int Connect(SessionInterface& session) = 0;
  // Reads what the port holds and handles every complete message; with `checkTimeouts` also
  // runs the time-out rules and periodic requests. kNewValues when processed values were
  // stored, kNotSetUp when not set up or the port is not open, any other code otherwise.
  virtual std::uint16_t CheckForData(bool checkTimeouts, std::int32_t now) = 0;
  // Appends the data line of session second `now` to the data file when IsDataValid.
  virtual void WriteDataLine(std::int32_t now) = 0;
  virtual bool IsDataValid() const = 0;

  // Sets the new-data flag under the driver's lock.
  void SetNewData(int value);
  // The sampler's step: tests and clears the new-data flag under the driver's lock; true when
  // it was set.
  bool TakeNewData();

  std::int16_t GetMonitorStatus() const { return status_.load(); }
  std::uint32_t GetLastByteTime() const { return lastByteTime_.load(); }
  std::uint32_t GetLastValidMessageTime() const { return lastValidMessageTime_.load(); }
  std::uint32_t GetLastDataTime() const { return lastDataTime_.load(); }
  std::size_t GetReceiveFreeCount() const { return receiveFree_; }

  // The session's base file name (path and name without extension), from which the log files
  // are named. The session sets it before Connect.
  void SetBaseFileName(std::string_view baseFileName) { baseFileName_ = baseFileName; }
  // The data and dump files are written through the session's file writer (see CDataFile),
  // so that a slow disk never holds up the session's worker thread. Before the files open.
  void SetFileWriter(CSessionFileWriter* writer, platform::Clock* clock) {
    dataFile_.SetWriter(writer, clock);
    dumpFile_.SetWriter(writer, clock);
  }
  const std::string& GetBaseFileName() const { return baseFileName_; }
  // The lines of the data and dump files lost since they were opened (the disk refused them,
  // or the file writer's queue was full); any thread.
  std::int64_t GetFileLinesLost() const { return dataFile_.LinesLost() + dumpFile_.LinesLost(); }
  SessionInterface* GetSession() const { return session_; }

  // A title format with the version text in place of its "%s".
  static std::string FormatTitle(std::string_view format);

 protected:
  platform::Clock& GetClock() const { return clock_; }
  std::uint32_t TickNow() const { return clock_.TickCountMs(); }
  // More than `period_ms` since tick count `since`, by the clock now.
  bool HasElapsed(std::uint32_t since, std::uint32_t period_ms) const;

  void SetSession(SessionInterface& session) { session_ = &session; }
  // The first step of every Connect: the port is open and the driver has not been connected
  // (status still 42).
  bool IsReadyToConnect() const { return IsOpen() && status_.load() == MonitorStatus::kSetupError; }

  // Status rules: a condition raises the code only above the current one; success lowers it.
  void SetMonitorStatus(std::int16_t code);
  void RaiseMonitorStatus(std::int16_t code);
  // The condition `code` is over: the status becomes 0 if it is `code`.
  void EndMonitorCondition(std::int16_t code);

  void StampAllTimes();
  void StampLastByteTime() { lastByteTime_.store(TickNow()); }
  void StampLastValidMessageTime() { lastValidMessageTime_.store(TickNow()); }
  void StampLastDataTime() { lastDataTime_.store(TickNow()); }
  void SetLastValidMessageTime(std::uint32_t tick) { lastValidMessageTime_.store(tick); }
  void SetLastDataTime(std::uint32_t tick) { lastDataTime_.store(tick); }

  // Receive buffer. Appends what the port holds to the free tail (stamping the last-byte time
  // when anything came); the number of bytes added.
  std::size_t ReceiveFromPort();
  std::span<const std::uint8_t> HeldBytes() const;
  // Removes the first `count` held bytes (all when fewer are held).
  void ConsumeBytes(std::size_t count);
  void EmptyReceiveBuffer();

  // The rule most monitors share: connected (status not 42), port open and processed values
  // not older than kDataValidFor_ms.
  bool HasFreshConnectedData() const;

  // No well-formed message / no processed values for the rule's time: raise 41 / 38.
  void RunTimeoutRules(const MonitorTimeoutRules& rules);

  // Reads the port and works through the buffer: an invalid start raises status 39 and drops
  // one byte; a complete frame clears the status, stamps the last-valid-message time with the
  // time of entry, goes to `handle` and leaves the buffer; an incomplete frame waits for more
  // bytes, and loses its first byte once kStuckBytes_ms (or `stuckBytes_ms`) pass without new
  // bytes, or at once when the buffer is full. `scan(std::span<const std::uint8_t>)` returns a
  // FrameScan; `handle(frame)` returns kNewValues when it stored processed values, else
  // kNothingNew. The result is kNewValues when any frame stored values, else kIncompleteFrame when
  // bytes wait, else kNothingNew; kNotSetUp on a closed port.
  template <typename Scan, typename Handle>
  std::uint16_t ReceiveFrames(Scan&& scan, Handle&& handle,
                              std::uint32_t stuckBytes_ms = kStuckBytes_ms);

  // Log files. Opens the data file (checksummed, text mode, no overwrite question) and the
  // dump file (plain, raw mode) named from the base file name, and writes each one's title.
  // CDataFile::kOk, or the first failing result (kCannotOpen also without a base file name).
  int OpenLogFiles(const MonitorLogFiles& files);
  // "," and the session second, then `values` and a line feed (unless `values` ends with
  // one), when IsDataValid; CDataFile::kNoFile when not written. The error file and the
  // prompt line hear when the log files begin to lose lines and when they take them again.
  int WriteValuesLine(std::int32_t now, std::string_view values);
  CDataFile& DataFile() { return dataFile_; }
  // For a driver that opens its data file itself: the name its loss messages give.
  void NameDataFile(std::string_view path);
  CDataFile& DumpFile() { return dumpFile_; }

 private:
  // How many bytes one CheckForData works through at most, so that a line that never stops
  // sending garbage cannot hold the worker loop.
  static constexpr std::size_t kWorkLimit = 2 * kReceiveBufferSize;

  std::size_t HeldCount() const { return kReceiveBufferSize - receiveFree_; }
  void ReportFileTrouble(std::int32_t now);

  int newData_ = 0;
  // The data and dump files' messages on opening go to the driver's user interface.
  platform::UserInterfaceWarnings fileWarnings_;
  CDataFile dataFile_;
  CDataFile dumpFile_;
  std::size_t receiveFree_ = kReceiveBufferSize;
  std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer_{};
  std::atomic<std::int16_t> status_{MonitorStatus::kSetupError};
  std::atomic<std::uint32_t> lastByteTime_{0};
  std::atomic<std::uint32_t> lastValidMessageTime_{0};
  std::atomic<std::uint32_t> lastDataTime_{0};
  SessionInterface* session_ = nullptr;
  platform::Semaphore lock_{1, 1};

  platform::Clock& clock_;
  std::string baseFileName_;
  // The data file's name without its folder, for the messages; set when the files open.
  std::string dataFileName_;
  // What the error file and the prompt line last heard: the log files were failing.
  bool loggedFilesFailing_ = false;
  bool shownFilesFailing_ = false;
};

template <typename Scan, typename Handle>
std::uint16_t CMonitorDriver::ReceiveFrames(Scan&& scan, Handle&& handle,
                                            std::uint32_t stuckBytes_ms) {
  if (!IsOpen()) {
    return kNotSetUp;
  }
  const std::uint32_t entry = TickNow();
  bool stored = false;
  std::size_t worked = 0;
  ReceiveFromPort();
  while (HeldCount() > 0 && worked < kWorkLimit) {
    const FrameScan found = scan(HeldBytes());
    // A full buffer can take no more bytes: a frame still waiting for them never completes,
    // so its start is worked off as invalid rather than one byte per stuck period.
    if (found.verdict == FrameVerdict::kNeedMore && receiveFree_ > 0) {
      if (HasElapsed(lastByteTime_.load(), stuckBytes_ms)) {
        ConsumeBytes(1);
      }
      break;
    }
    if (found.verdict == FrameVerdict::kFrame && found.length > 0 && found.length <= HeldCount()) {
      SetMonitorStatus(MonitorStatus::kOk);
      SetLastValidMessageTime(entry);
      stored = handle(HeldBytes().first(found.length)) == kNewValues || stored;
      ConsumeBytes(found.length);
      worked += found.length;
    } else {
      RaiseMonitorStatus(MonitorStatus::kReceiveError);
      ConsumeBytes(1);
      ++worked;
    }
    ReceiveFromPort();
  }
  if (stored) {
    return kNewValues;
  }
  return HeldCount() > 0 ? kIncompleteFrame : kNothingNew;
}
