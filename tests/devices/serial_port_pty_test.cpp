// CSerialPort on real pseudo-terminals: the test holds the master side and plays the device;
// the port opens the slave as "Com1".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devices/serial_port.h"
#include "platform/posix/termios_serial_line_provider.h"
#include "platform/recording_user_interface.h"
#include "testing/fake_settings_store.h"
#include "testing/pseudo_terminal.h"

namespace {

using platform::SerialLine;

constexpr int kPatience_ms = testing_support::PseudoTerminal::kPatience_ms;

class SerialPortPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.IsOpen());
    store.SetText("Ports", "Com1", pty.SlavePath());
    ASSERT_EQ(port.OpenPortByNumber(1, 19200, 0, 8, 0, 0), CSerialPort::kOpened);
  }

  std::string ReceiveThroughPort(std::size_t count) {
    std::string got;
    while (got.size() < count &&
           port.WaitForReceive(kPatience_ms) == SerialLine::kWaitBytesWaiting) {
      char buffer[64];
      got.append(buffer, port.ReadBytes(buffer, sizeof buffer));
    }
    return got;
  }

  testing_support::PseudoTerminal pty;
  testing_support::FakeSettingsStore store;
  platform::TermiosSerialLineProvider lines{&store};
  platform::RecordingUserInterface ui;
  CSerialPort port{&lines, &ui, 0, 9600, 0, 8, 0, 0};
};

TEST_F(SerialPortPtyTest, BytesWrittenArriveUnchangedOnTheDevice) {
  const std::string frame(
      "\x02"
      "CHGR 12.5\r\n\0\x11\x13\xFF",
      15);
  EXPECT_EQ(port.WriteBytes(frame), frame.size());
  EXPECT_EQ(pty.Receive(frame.size()), frame);
}

TEST_F(SerialPortPtyTest, BytesFromTheDeviceComeBackUnchanged) {
  // No CR or NL translation, no XON/XOFF swallowed, NUL and 0xFF kept.
  const std::string reply("<INFS\r\n\0\x11\x13\xFF\x7F>", 13);
  ASSERT_TRUE(pty.Send(reply));
  EXPECT_EQ(ReceiveThroughPort(reply.size()), reply);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kOk);
}

TEST_F(SerialPortPtyTest, ReadingWithNothingWaitingReturnsZeroAtOnce) {
  char buffer[16];
  EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 0u);
  EXPECT_EQ(port.WaitForReceive(0), SerialLine::kWaitTimedOut);
}

TEST_F(SerialPortPtyTest, ASecondOpenOfTheSameDeviceFails) {
  CSerialPort second(&lines, &ui, 1, 9600, 0, 8, 0, 0);
  EXPECT_EQ(second.GetErrorCode(), SerialError::kInvalidPort);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Initialisation of Com Port failed"});

  EXPECT_EQ(port.WriteBytes("still mine"), 10u);
  EXPECT_EQ(pty.Receive(10), "still mine");

  port.ClosePort();
  EXPECT_EQ(second.OpenPortByNumber(1, 9600, 0, 8, 0, 0), CSerialPort::kOpened);
}

TEST_F(SerialPortPtyTest, ADeviceThatDisappearsReadsAndWritesNothing) {
  pty.CloseMaster();
  char buffer[16];
  EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 0u);
  EXPECT_EQ(port.WriteBytes("hello"), 0u);
  EXPECT_EQ(port.WaitForReceive(10), SerialLine::kWaitLineGone);
  EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 0u);
  EXPECT_EQ(port.ClosePort(), 0);
  EXPECT_EQ(port.GetErrorCode(), SerialError::kInvalidPort);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SerialPortPtyTest, TheEnvironmentCanNameTheDevice) {
  ASSERT_EQ(setenv("PELORAN_COM2", pty.SlavePath().c_str(), 1), 0);
  port.ClosePort();
  platform::TermiosSerialLineProvider withoutSettings(nullptr);
  CSerialPort fromEnvironment(&withoutSettings, &ui, 2, 9600, 0, 8, 0, 0);
  unsetenv("PELORAN_COM2");
  EXPECT_EQ(fromEnvironment.GetErrorCode(), SerialError::kOk);
  EXPECT_EQ(fromEnvironment.WriteBytes("env"), 3u);
  EXPECT_EQ(pty.Receive(3), "env");
}

}  // namespace
