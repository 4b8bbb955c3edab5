#include <gtest/gtest.h>
#include <termios.h>

#include <thread>
#include <vector>

#include "platform/posix/custom_baud_rate.h"
#include "platform/posix/termios_serial_line.h"
#include "testing/pseudo_terminal.h"

namespace {

using platform::LineSettings;
using platform::SerialLine;
using platform::TermiosSerialLine;
using testing_support::PseudoTerminal;

class TermiosSerialLinePtyTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a terminal.
  void SetUp() override { ASSERT_TRUE(pty.IsOpen()); }

  // Reads the settings through the pseudo-terminal's own slave descriptor. It names the same
  // terminal as the line, so this shows what Open left in the kernel.
  termios DeviceSettings() const {
    termios description{};
    EXPECT_EQ(tcgetattr(pty.SlaveDescriptor(), &description), 0);
    return description;
  }

  // Must stay ahead of line: members are built in declaration order, and line takes its path from
  // pty.
  PseudoTerminal pty;
  TermiosSerialLine line{pty.SlavePath()};
};

TEST_F(TermiosSerialLinePtyTest, TheDeviceKeepsTheSettingsItWasOpenedWith) {
  ASSERT_EQ(line.Open({38400, platform::kParityMark, 7, platform::kStopBitsTwo, true}),
            SerialLine::kOk);
  const termios got = DeviceSettings();
  // A pseudo-terminal always runs eight bits without parity and drops CSIZE and PARENB; the
  // rest of the framing shows the settings. The flags themselves are pinned by the unit test
  // of MakeRawTermios.
  EXPECT_EQ(got.c_cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD),
            tcflag_t{PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD});
  // Line editing, echo, signal keys and translation would hold back or alter binary data, so all
  // of them must be off.
  EXPECT_EQ(got.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t{0});
  EXPECT_EQ(got.c_iflag & (IXON | IXOFF | ICRNL | INPCK | ISTRIP | PARMRK), tcflag_t{0});
  EXPECT_EQ(got.c_oflag & OPOST, tcflag_t{0});
  EXPECT_EQ(cfgetospeed(&got), speed_t{B38400});
  EXPECT_EQ(platform::ReadBaudRate(pty.SlaveDescriptor()), 38400);
}

TEST_F(TermiosSerialLinePtyTest, RatesWithoutALinuxConstantRunAtTheirOwnSpeed) {
  for (long baud : {14400L, 56000L, 128000L, 256000L}) {
    ASSERT_EQ(line.Open({baud, platform::kParityNone, 8, platform::kStopBitsOne, false}),
              SerialLine::kOk)
        << baud;
    EXPECT_EQ(platform::ReadBaudRate(pty.SlaveDescriptor()), baud);
    line.Close();
  }
}

TEST_F(TermiosSerialLinePtyTest, OpenResults) {
  // Termios character sizes run from five to eight bits, so four is refused and the line stays
  // closed.
  EXPECT_EQ(line.Open({9600, platform::kParityNone, 4, platform::kStopBitsOne, false}),
            SerialLine::kUnsupportedSettings);
  EXPECT_FALSE(line.IsOpen());

  TermiosSerialLine missing("/dev/peloran-no-such-device");
  EXPECT_EQ(missing.Open({}), SerialLine::kCannotOpen);
  // This path can be opened but is no terminal, so the failure comes at the settings step, and the
  // line must not be left open.
  TermiosSerialLine notATerminal("/dev/null");
  EXPECT_EQ(notATerminal.Open({}), SerialLine::kSettingsRefused);
  EXPECT_FALSE(notATerminal.IsOpen());
}

TEST_F(TermiosSerialLinePtyTest, OnlyOneOpenAtATime) {
  ASSERT_EQ(line.Open({}), SerialLine::kOk);
  // A second line on the same path is turned away while the first is open, and gets in once Close
  // has given up the device.
  TermiosSerialLine second(pty.SlavePath());
  EXPECT_EQ(second.Open({}), SerialLine::kDeviceBusy);
  line.Close();
  EXPECT_EQ(second.Open({}), SerialLine::kOk);
}

TEST_F(TermiosSerialLinePtyTest, QueueStateAndNoLineErrorsOnAPseudoTerminal) {
  ASSERT_EQ(line.Open({}), SerialLine::kOk);
  ASSERT_TRUE(pty.Send("12345"));
  // Bytes sent on the master side may take a moment to arrive, so wait before counting them.
  ASSERT_EQ(line.WaitForReceive(PseudoTerminal::kPatience_ms), SerialLine::kWaitBytesWaiting);
  const platform::LineState state = line.FetchAndClearErrors();
  EXPECT_EQ(state.bytesQueued, 5u);
  EXPECT_EQ(state.errorFlags, 0u);

  EXPECT_TRUE(line.PurgeInput());
  std::uint8_t buffer[8];
  EXPECT_EQ(line.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(line.FetchAndClearErrors().bytesQueued, 0u);
}

TEST_F(TermiosSerialLinePtyTest, AWakeUpFromAnotherThreadEndsTheWait) {
  ASSERT_EQ(line.Open({}), SerialLine::kOk);
  // The wake-up may come before the wait has begun and must still end it. The second wait then
  // times out, which shows that one wake-up ends one wait only.
  std::thread waker([this] { line.WakeWaiter(); });
  EXPECT_EQ(line.WaitForReceive(60000), SerialLine::kWaitWoken);
  waker.join();
  EXPECT_EQ(line.WaitForReceive(0), SerialLine::kWaitTimedOut);
}

TEST_F(TermiosSerialLinePtyTest, AWriteTheDeviceCannotTakeEndsAtItsTimeOut) {
  ASSERT_EQ(line.Open({}), SerialLine::kOk);
  // Far more than the pseudo-terminal buffers while nobody reads the master side.
  const std::vector<std::uint8_t> block(4 * 1024 * 1024, 0x55);
  // 4 MiB cannot fit, so the write gives up after 50 ms with a partial count. The master must then
  // yield that many bytes, so the count covers only what the device really took.
  const std::size_t sent = line.Write(block.data(), block.size(), 50);
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, block.size());
  EXPECT_EQ(pty.Receive(sent).size(), sent);
}

TEST_F(TermiosSerialLinePtyTest, AGoneDeviceStaysGoneUntilClosed) {
  ASSERT_EQ(line.Open({}), SerialLine::kOk);
  // Closing the master hangs up the slave. From here on reads and writes move 0 bytes, and a wait
  // reports the loss instead of running into its time-out.
  pty.CloseMaster();
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(line.Write(bytes, sizeof bytes, 100), 0u);
  std::uint8_t buffer[8];
  EXPECT_EQ(line.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(line.WaitForReceive(10), SerialLine::kWaitLineGone);
  EXPECT_FALSE(line.PurgeInput());
  EXPECT_EQ(line.FetchAndClearErrors().bytesQueued, 0u);
  line.Close();
  EXPECT_FALSE(line.IsOpen());
  // A closed line answers a wait in the same way as a vanished device.
  EXPECT_EQ(line.WaitForReceive(10), SerialLine::kWaitLineGone);
}

}  // namespace
