#include "devices/serial_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/recording_user_interface.h"
#include "testing/fake_serial_line.h"

namespace {

using platform::FakeSerialLine;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::SerialLine;

constexpr std::string_view kInvalidPortText = "Invalid Port: check configuration";

std::string Padded(std::string_view text, std::size_t spaces) {
  return std::string(text) + std::string(spaces, ' ');
}

class SerialPortTest : public ::testing::Test {
 protected:
  // Constructed as the pump and monitor base classes do: closed, then opened by number.
  CSerialPort port{&lines, &ui, 0, 9600, 0, 8, 0, 0};

  int OpenCom1() { return port.OpenPortByNumber(1, 9600, 0, 8, 0, 0); }
  FakeSerialLine& Com1() { return lines.Line(1); }

  std::int16_t Status() {
    std::string text;
    return port.GetStatus(text);
  }

  std::string Read(std::size_t maximum = 64) {
    std::string buffer(maximum, '\0');
    buffer.resize(port.ReadBytes(buffer.data(), buffer.size()));
    return buffer;
  }

  platform::FakeSerialLineProvider lines;
  platform::RecordingUserInterface ui;
};

TEST_F(SerialPortTest, StatusTextsArePaddedExactly) {
  struct Case {
    int code;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "OK   \t" + std::string(40, ' ')},
      {1, Padded("not-assigned noncritical", 23)},
      {4, Padded("not-assigned noncritical", 23)},
      {5, Padded("No response: check power and cable", 13)},
      {6, Padded("Checksum error", 33)},
      {7, Padded("String protocol error", 26)},
      {8, Padded("Communications error", 27)},
      {9, "No transmission. Check cable or turn off RtsCts"},
      {10, Padded("Overrun error", 34)},
      {11, Padded("Parity Error", 35)},
      {12, Padded("Framing Error", 34)},
      {13, Padded(kInvalidPortText, 14)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSerialPort::StatusText(c.code), c.expected) << "code " << c.code;
    EXPECT_EQ(CSerialPort::StatusText(c.code).size(), c.code == 0 ? 46u : 47u);
  }
  EXPECT_EQ(CSerialPort::StatusText(14), "");
  EXPECT_EQ(CSerialPort::StatusText(-1), "");
}

TEST_F(SerialPortTest, OffLeavesThePortClosedWithoutAMessage) {
  EXPECT_EQ(port.OpenPortByNumber(0, 9600, 0, 8, 0, 0), CSerialPort::kNotOpened);
  EXPECT_EQ(port.OpenPort("Off", 9600, 0, 8, 0, 0), CSerialPort::kNotOpened);
  std::string text;
  EXPECT_EQ(port.GetStatus(text), SerialError::kInvalidPort);
  EXPECT_EQ(text, Padded(kInvalidPortText, 14));
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_EQ(port.GetPortNumber(), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(lines.CreatedCount(0), 0);
}

TEST_F(SerialPortTest, InvalidSettingsAreRefusedWithAMessage) {
  struct Case {
    const char* what;
    std::string_view name;
    long baud;
    int parity;
    int dataBits;
    int stopBits;
  };
  const std::vector<Case> cases = {
      {"baud one above 9600", "Com1", 9601, 0, 8, 0},
      {"baud 0", "Com1", 0, 0, 8, 0},
      {"parity 4", "Com1", 9600, 4, 8, 0},
      {"parity -1", "Com1", 9600, -1, 8, 0},
      {"3 data bits", "Com1", 9600, 0, 3, 0},
      {"9 data bits", "Com1", 9600, 0, 9, 0},
      {"stop-bit code 3", "Com1", 9600, 0, 8, 3},
      {"unknown name", "Com9", 9600, 0, 8, 0},
      {"name in other case", "COM1", 9600, 0, 8, 0},
      {"invalid settings on Off", "Off", 9601, 0, 8, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
    ui.Clear();
    EXPECT_EQ(port.OpenPort(c.name, c.baud, c.parity, c.dataBits, c.stopBits, 0),
              CSerialPort::kNotOpened)
        << c.what;
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(messages[0].text, "Invalid parameters for initialisation of Com Port.");
    EXPECT_EQ(messages[0].icon, MessageIcon::kExclamation);
    EXPECT_EQ(messages[0].buttons, MessageButtons::kOk);
    EXPECT_EQ(port.GetErrorCode(), SerialError::kInvalidPort) << c.what;
    EXPECT_EQ(port.GetPortNumber(), 0) << c.what;
    EXPECT_FALSE(Com1().IsOpen()) << c.what;
  }
}

TEST_F(SerialPortTest, PortNumbersOutsideTheTableAreInvalidSettings) {
  for (int number : {-1, 9, 100}) {
    ui.Clear();
    EXPECT_EQ(port.OpenPortByNumber(number, 9600, 0, 8, 0, 0), CSerialPort::kNotOpened);
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"Invalid parameters for initialisation of Com Port."});
  }
}

TEST_F(SerialPortTest, EveryAcceptedSettingReachesTheLine) {
  struct Case {
    long baud;
    int parity;
    int dataBits;
    int stopBits;
    int rtsCts;
  };
  const std::vector<Case> cases = {
      {110, 3, 4, 1, 1}, {256000, 2, 5, 2, 0}, {14400, 1, 7, 0, 2}, {57600, 0, 8, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(port.OpenPortByNumber(3, c.baud, c.parity, c.dataBits, c.stopBits, c.rtsCts),
              CSerialPort::kOpened);
    const platform::LineSettings got = lines.Line(3).LastSettings();
    EXPECT_EQ(got.baud, c.baud);
    EXPECT_EQ(got.parity, c.parity);
    EXPECT_EQ(got.dataBits, c.dataBits);
    EXPECT_EQ(got.stopBits, c.stopBits);
    EXPECT_EQ(got.rtsCts, c.rtsCts != 0);
  }
  EXPECT_EQ(port.GetPortNumber(), 3);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SerialPortTest, SuccessfulOpenClearsEveryErrorAndStartsWithEmptyQueues) {
  EXPECT_EQ(port.GetErrorCode(), SerialError::kInvalidPort);
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  std::string text;
  EXPECT_EQ(port.GetStatus(text), SerialError::kOk);
  EXPECT_EQ(text, "OK   \t" + std::string(40, ' '));
  EXPECT_EQ(port.GetPortNumber(), 1);
  EXPECT_EQ(Com1().PurgeInputCount(), 1);
  EXPECT_EQ(Com1().PurgeOutputCount(), 1);

  // Line errors collected before a reopen do not survive it.
  Com1().InjectLineErrors(platform::kLineErrorFraming);
  Read();
  port.RaiseError(SerialError::kChecksumError);
  ASSERT_EQ(Status(), SerialError::kFramingError);
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  EXPECT_EQ(Status(), SerialError::kOk);
  EXPECT_EQ(Com1().OpenCount(), 2);
}

TEST_F(SerialPortTest, OpenFailureShowsItsMessageAndLeavesThePortClosed) {
  Com1().SetOpenResult(SerialLine::kDeviceBusy);
  EXPECT_EQ(OpenCom1(), CSerialPort::kNotOpened);
  lines.SetMissing(2, true);
  EXPECT_EQ(port.OpenPortByNumber(2, 9600, 0, 8, 0, 0), CSerialPort::kNotOpened);
  CSerialPort withoutLines(nullptr, &ui, 1, 9600, 0, 8, 0, 0);

  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>(3, "Initialisation of Com Port failed"));
  EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kInvalidPort);
  EXPECT_EQ(withoutLines.GetErrorCode(), SerialError::kInvalidPort);
  EXPECT_EQ(port.GetPortNumber(), 0);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortTest, APortHeldByAnotherOpenCannotBeOpened) {
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  CSerialPort second(&lines, &ui, 1, 9600, 0, 8, 0, 0);
  EXPECT_EQ(second.GetErrorCode(), SerialError::kInvalidPort);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Initialisation of Com Port failed"});
  // The failed open must not have disturbed the port that holds the line.
  EXPECT_EQ(port.WriteBytes("x"), 1u);
  EXPECT_TRUE(Com1().IsOpen());
}

TEST_F(SerialPortTest, WritesWaitTenMillisecondsPlusSixteenPerByte) {
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  const std::string frame(
      "\x02"
      "AB\0C\x03",
      6);
  EXPECT_EQ(port.WriteBytes(frame), 6u);
  EXPECT_EQ(Com1().Written(), frame);
  EXPECT_EQ(Com1().LastWriteTimeout(), 10 + 16 * 6);

  Com1().SetWriteFailure(true);
  EXPECT_EQ(port.WriteBytes("abc"), 0u);
  EXPECT_EQ(port.WriteBytes(""), 0u);
}

TEST_F(SerialPortTest, ReadsTakeOnlyWhatHasArrived) {
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  EXPECT_EQ(Read(), "");
  Com1().QueueInput(std::string("he\0llo", 6));
  EXPECT_EQ(Read(3), std::string("he\0", 3));
  EXPECT_EQ(Read(), "llo");
  EXPECT_EQ(Read(), "");

  Com1().ScriptChunks({"<ST", "", "BY>"});
  EXPECT_EQ(Read(), "<ST");
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(Read(), "BY>");
}

TEST_F(SerialPortTest, ClosedOrGonePortsReadAndWriteNothingSilently) {
  char buffer[8];
  EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 0u);
  EXPECT_EQ(port.WriteBytes("abc"), 0u);

  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  Com1().QueueInput("abc");
  Com1().SetGone(true);
  EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 0u);
  EXPECT_EQ(port.WriteBytes("abc"), 0u);
  EXPECT_EQ(port.WaitForReceive(1000), SerialLine::kWaitLineGone);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SerialPortTest, LineErrorsOutrankTheStoredCodeInPriorityOrder) {
  struct Case {
    std::uint32_t flags;
    std::int16_t expected;
  };
  const std::vector<Case> cases = {
      {platform::kLineErrorOverrun, SerialError::kOverrunError},
      {platform::kLineErrorParity, SerialError::kParityError},
      {platform::kLineErrorFraming, SerialError::kFramingError},
      {platform::kLineErrorOverrun | platform::kLineErrorParity, SerialError::kParityError},
      {platform::kLineErrorParity | platform::kLineErrorFraming, SerialError::kFramingError},
      {platform::kLineErrorOverrun | platform::kLineErrorFraming, SerialError::kFramingError},
  };
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  for (const Case& c : cases) {
    port.RaiseError(SerialError::kNoResponse);
    Com1().InjectLineErrors(c.flags);
    Com1().QueueInput("x");
    EXPECT_EQ(Read(), "x");
    std::string text;
    EXPECT_EQ(port.GetStatus(text), c.expected) << "flags " << c.flags;
    EXPECT_EQ(text, CSerialPort::StatusText(c.expected));
    EXPECT_EQ(port.GetErrorCode(), SerialError::kNoResponse);

    port.ClearLineErrors();
    EXPECT_EQ(Status(), SerialError::kNoResponse);
    port.ClearErrorBelow(SerialError::kNoResponse + 1);
  }
}

TEST_F(SerialPortTest, FlagsCollectedByAReadWithNothingToRead) {
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  Com1().InjectLineErrors(platform::kLineErrorOverrun);
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(Status(), SerialError::kOverrunError);
  EXPECT_EQ(port.GetLineErrors(), platform::kLineErrorOverrun);
}

TEST_F(SerialPortTest, AClosedPortReportsInvalidPortWhateverFlagsItCollected) {
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  Com1().InjectLineErrors(platform::kLineErrorFraming);
  Read();
  ASSERT_EQ(Status(), SerialError::kFramingError);
  EXPECT_EQ(port.ClosePort(), 0);
  EXPECT_EQ(Status(), SerialError::kInvalidPort);
}

TEST_F(SerialPortTest, FlagQueriesAddNewFlagsOrDropTheirOwn) {
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  Com1().InjectLineErrors(platform::kLineErrorParity);
  EXPECT_FALSE(port.HasOverrun());  // adds parity, answers for overrun
  EXPECT_EQ(Status(), SerialError::kParityError);

  Com1().InjectLineErrors(platform::kLineErrorOverrun);
  EXPECT_TRUE(port.HasParityError());  // new flags reported: parity stays collected
  EXPECT_EQ(port.GetLineErrors(), platform::kLineErrorParity | platform::kLineErrorOverrun);

  EXPECT_FALSE(port.HasParityError());  // nothing new: parity is dropped
  EXPECT_EQ(Status(), SerialError::kOverrunError);
  EXPECT_FALSE(port.HasOverrun());
  EXPECT_EQ(Status(), SerialError::kOk);

  Com1().InjectLineErrors(platform::kLineErrorFraming);
  EXPECT_TRUE(port.HasFramingError());
  EXPECT_EQ(Status(), SerialError::kFramingError);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SerialPortTest, PurgesAndLineErrorOperationsOnAClosedPortShowMessages) {
  const std::string kCannotAccess = "Invalid serial port handle. Cannot access port";
  const std::string kCannotExecute = "Invalid serial port handle. Cannot execute function.";
  port.PurgeInput();
  port.PurgeOutput();
  port.ClearLineErrors();
  EXPECT_TRUE(port.HasOverrun());
  EXPECT_TRUE(port.HasParityError());
  EXPECT_TRUE(port.HasFramingError());
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{kCannotAccess, kCannotAccess, kCannotAccess, kCannotAccess,
                                      kCannotExecute, kCannotAccess}));
  for (const auto& message : ui.Messages()) {
    EXPECT_EQ(message.icon, MessageIcon::kExclamation);
    EXPECT_EQ(message.buttons, MessageButtons::kOk);
  }
}

TEST_F(SerialPortTest, PurgesReachAnOpenLine) {
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  Com1().QueueInput("stale");
  port.PurgeInput();
  port.PurgeOutput();
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(Com1().PurgeInputCount(), 2);
  EXPECT_EQ(Com1().PurgeOutputCount(), 2);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SerialPortTest, ErrorCodeOnlyRisesAndClearsBelowItsLimit) {
  EXPECT_EQ(port.GetErrorCode(), SerialError::kInvalidPort);
  port.RaiseError(SerialError::kNoResponse);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kInvalidPort);
  port.ClearErrorBelow(SerialError::kInvalidPort);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kInvalidPort);

  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  port.RaiseError(SerialError::kStringProtocolError);
  port.RaiseError(SerialError::kChecksumError);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kStringProtocolError);
  port.RaiseError(99);
  port.RaiseError(-1);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kStringProtocolError);
  port.ClearErrorBelow(SerialError::kStringProtocolError);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kStringProtocolError);
  port.ClearErrorBelow(SerialError::kStringProtocolError + 1);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kOk);
}

TEST_F(SerialPortTest, ClosingPurgesReleasesTheLineAndSetsInvalidPort) {
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  EXPECT_EQ(port.ClosePort(), 0);
  EXPECT_FALSE(Com1().IsOpen());
  EXPECT_EQ(Com1().PurgeInputCount(), 2);
  EXPECT_EQ(Com1().PurgeOutputCount(), 2);
  EXPECT_EQ(port.GetPortNumber(), 0);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kInvalidPort);
  EXPECT_EQ(port.ClosePort(), 0);
  EXPECT_EQ(Com1().PurgeInputCount(), 2);
  EXPECT_TRUE(ui.Messages().empty());

  {
    CSerialPort scoped(&lines, &ui, 4, 19200, 2, 8, 0, 0);
    EXPECT_TRUE(lines.Line(4).IsOpen());
  }
  EXPECT_FALSE(lines.Line(4).IsOpen());
}

TEST_F(SerialPortTest, ReceiveWaitReportsBytesWakeUpsAndClosedPorts) {
  EXPECT_EQ(port.WaitForReceive(1000), SerialLine::kWaitLineGone);
  ASSERT_EQ(OpenCom1(), CSerialPort::kOpened);
  EXPECT_EQ(port.WaitForReceive(5), SerialLine::kWaitTimedOut);
  port.WakeReceiveWait();
  EXPECT_EQ(port.WaitForReceive(1000), SerialLine::kWaitWoken);
  Com1().QueueInput("a");
  EXPECT_EQ(port.WaitForReceive(1000), SerialLine::kWaitBytesWaiting);
}

}  // namespace
