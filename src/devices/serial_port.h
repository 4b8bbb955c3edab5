// CSerialPort: one serial port ("Com1".."Com8"), and the base of every device driver: each
// pump, the Fresenius base-station link and each monitor is the port it talks through.
//
// It opens the port with the line settings its driver asks for, reads what has arrived without
// waiting, writes and waits until the bytes have left, purges, collects the line errors the
// port reports, and keeps one error code (SerialError) that every driver reports first
// through GetStatus. A closed port holds error 13 ("Invalid Port"), which drivers take to mean
// that no device is configured.
//
// The lines come from a platform::SerialLineProvider (real devices in production, scripted
// fakes in tests); messages go to a platform::UserInterface with the exclamation icon and an
// OK button. Both are borrowed and must outlive the port; either may be null (no provider:
// every open fails; no user interface: nothing is shown).
//
// Threads: the port belongs to its driver, whose threads must serialise their calls (the
// pump's device lock, the link's own lock). Safe from any thread at any time: GetStatus,
// GetErrorCode, GetPortNumber, GetLineErrors (the view reads them without a lock).
// WakeReceiveWait is safe from any thread while no other thread opens or closes the port.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_line.h"
#include "platform/user_interface.h"

// The serial error codes. 1..4 exist in the text table but are never set.
struct SerialError {
  static constexpr std::int16_t kOk = 0;
  static constexpr std::int16_t kNoResponse = 5;           // no (complete) reply in time
  static constexpr std::int16_t kChecksumError = 6;        // reply checksum wrong
  static constexpr std::int16_t kStringProtocolError = 7;  // reply has the wrong form
  static constexpr std::int16_t kCommunicationsError = 8;  // time-out with line errors seen
  static constexpr std::int16_t kNoTransmission = 9;       // nothing could be sent
  static constexpr std::int16_t kOverrunError = 10;        // reported from the line errors
  static constexpr std::int16_t kParityError = 11;         // reported from the line errors
  static constexpr std::int16_t kFramingError = 12;        // reported from the line errors
  static constexpr std::int16_t kInvalidPort = 13;         // the port is not open
};

class CSerialPort {
 public:
  static constexpr int kPortOff = 0;
  static constexpr int kPortCount = 9;
  // Indexed by port number; the name is also the one OpenPort takes.
  static constexpr std::array<std::string_view, kPortCount> kPortNames = {
      "Off", "Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"};
  static constexpr std::array<long, 15> kBaudRates = {110,   300,   600,    1200,   2400,
                                                      4800,  9600,  14400,  19200,  38400,
                                                      56000, 57600, 115200, 128000, 256000};
  static constexpr int kLowestDataBits = 4;
  static constexpr int kHighestDataBits = 8;

  // Results of OpenPort and OpenPortByNumber.
  static constexpr int kOpened = 0;
  static constexpr int kNotOpened = -1;

  // A write may take this long before what has not left the port is given up.
  static constexpr int kWriteTimeoutBase_ms = 10;
  static constexpr int kWriteTimeoutPerByte_ms = 16;

  // Status texts are padded with spaces so that a short one fully covers a longer one shown
  // before it; the text of code 0 is shorter by one and holds a tab.
  static constexpr std::size_t kStatusTextWidth = 47;
  static constexpr std::size_t kOkTextWidth = 46;

  static constexpr std::string_view kInvalidParametersMessage =
      "Invalid parameters for initialisation of Com Port.";
  static constexpr std::string_view kOpenFailedMessage = "Initialisation of Com Port failed";
  static constexpr std::string_view kCannotAccessPortMessage =
      "Invalid serial port handle. Cannot access port";
  static constexpr std::string_view kCannotExecuteFunctionMessage =
      "Invalid serial port handle. Cannot execute function.";

  // Error code 0, no line open, then OpenPortByNumber with the settings. Pump and monitor base
  // classes pass port 0 ("Off"), 9600, 0, 8, 0, 0, which leaves the port closed with error 13;
  // the concrete driver then calls OpenPortByNumber with its real settings. (While this
  // constructor runs, OpenPort is this class's own; drivers keep it unchanged anyway.)
  CSerialPort(platform::SerialLineProvider* lines, platform::UserInterface* ui, int portNumber,
              long baud, int parity, int dataBits, int stopBits, int rtsCts);
  virtual ~CSerialPort();

  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // The serial status: unless the port is not open (13), a framing flag gives 12, else a
  // parity flag 11, else an overrun flag 10; otherwise the stored code. `text` gets the padded
  // text. Drivers replace this with their own status, which asks this one first.
  virtual std::int16_t GetStatus(std::string& text);

  // Closes the port if open, checks the settings (name from kPortNames, baud from kBaudRates,
  // parity 0..3, data bits 4..8, stop-bit code 0..2; RTS/CTS on when nonzero) and opens the
  // line. kOpened with error 0, or kNotOpened with error 13 and, except for "Off", a message.
  virtual int OpenPort(std::string_view name, long baud, int parity, int dataBits, int stopBits,
                       int rtsCts);

  // OpenPort with the name of `portNumber`; a number outside 0..8 counts as invalid settings.
  int OpenPortByNumber(int portNumber, long baud, int parity, int dataBits, int stopBits,
                       int rtsCts);
  // Purges both directions, closes the line, port number 0, error 13. Nothing on a closed
  // port. Returns 0.
  int ClosePort();

  // Writes and waits until the bytes have left (at most 10 ms + 16 ms per byte); the number
  // that left, 0 when the port is closed or the write failed.
  std::size_t WriteBytes(const void* bytes, std::size_t count);
  std::size_t WriteBytes(std::string_view bytes);
  // Collects the line's error flags, then reads at most `maximum` of the bytes already
  // received; never waits. 0 when nothing is waiting, the port is closed or the read failed.
  std::size_t ReadBytes(void* buffer, std::size_t maximum);

  // Waits at most `timeout_ms` for received bytes (SerialLine::kWait... results); at once
  // kWaitLineGone on a closed port. Drivers wait here, then ReadBytes.
  int WaitForReceive(int timeout_ms);
  // Ends a WaitForReceive running on another thread (or the next one) at once.
  void WakeReceiveWait();

  // Purges and line-error operations show a message on a closed port.
  void PurgeInput();
  void PurgeOutput();
  void ClearLineErrors();
  // Each asks the line for new error flags: with new flags, they are added and the answer is
  // the own flag of the collected set; with none, the own flag is removed and the answer is
  // false. True (after a message) on a closed port.
  bool HasOverrun();
  bool HasParityError();
  bool HasFramingError();

  // The error code becomes `code` only when that is larger (codes outside 0..13 are ignored),
  // so 13 is never replaced by an exchange result.
  void RaiseError(int code);
  // The error code becomes 0 when it is below `limit`; ClearErrorBelow(14) clears every code.
  void ClearErrorBelow(int limit);

  std::int16_t GetErrorCode() const { return errorCode_.load(); }
  int GetPortNumber() const { return portNumber_.load(); }
  std::uint32_t GetLineErrors() const { return lineErrors_.load(); }
  bool IsOpen() const { return line_ != nullptr; }

  // The padded status text of a serial error code; empty for codes outside 0..13.
  static std::string StatusText(int code);
  static bool IsAcceptedBaudRate(long baud);

 private:
  static int PortNumberOf(std::string_view name);
  static bool AreAcceptedSettings(long baud, int parity, int dataBits, int stopBits);
  bool OpenLine(int portNumber, const platform::LineSettings& settings);
  bool TestLineError(std::uint32_t flag, std::string_view closedMessage);
  void AddLineErrors(std::uint32_t flags);
  void Show(std::string_view text);

  std::atomic<std::int16_t> errorCode_{SerialError::kOk};
  std::atomic<std::uint32_t> lineErrors_{0};
  std::unique_ptr<platform::SerialLine> line_;
  std::atomic<std::int32_t> portNumber_{kPortOff};
  platform::SerialLineProvider* lines_;
  platform::UserInterface* ui_;
};
