/*
 * Checks the translation of line settings into a termios description, with no device involved.
 * Made serves the tests whose settings must be accepted and hands them the description to compare
 * flag by flag, while the tests of custom rates and refusals call MakeRawTermios themselves for
 * its result.
 */
#include "platform/posix/termios_settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::LineSettings;
using platform::MakeRawTermios;
using platform::SerialLine;

// Starts from a zeroed description, so a flag found in the result was set by MakeRawTermios.
termios Made(const LineSettings& settings) {
  termios description{};
  EXPECT_EQ(MakeRawTermios(settings, description), SerialLine::kOk);
  return description;
}

TEST(TermiosSettingsTest, FramingFlagsFollowTheSettings) {
  struct Case {
    int parity;
    int dataBits;
    int stopBits;
    bool rtsCts;
    tcflag_t expected;
  };
  // Mark parity is odd parity plus CMSPAR. Termios has a single flag for longer stop bits, so one
  // and a half shares CSTOPB with two.
  const std::vector<Case> cases = {
      {platform::kParityNone, 8, platform::kStopBitsOne, false, CS8},
      {platform::kParityOdd, 7, platform::kStopBitsOne, false, CS7 | PARENB | PARODD},
      {platform::kParityEven, 6, platform::kStopBitsTwo, false, CS6 | PARENB | CSTOPB},
      {platform::kParityMark, 5, platform::kStopBitsOneAndAHalf, true,
       CS5 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS},
  };
  // CSIZE covers all the size bits, so a wrong character size fails as well. Bits outside the
  // mask, such as the speed, are left out of the comparison.
  constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  for (const Case& c : cases) {
    const termios made = Made({9600, c.parity, c.dataBits, c.stopBits, c.rtsCts});
    EXPECT_EQ(made.c_cflag & kFraming, c.expected) << "parity " << c.parity;
    // CREAD turns the receiver on and CLOCAL ignores the modem status lines. HUPCL is in the mask
    // to prove it is off, so that closing the device does not drop the modem control lines.
    EXPECT_EQ(made.c_cflag & (CREAD | CLOCAL | HUPCL), tcflag_t{CREAD | CLOCAL});
  }
}

TEST(TermiosSettingsTest, RawModeKeepsEveryByteAndNeverWaits) {
  const termios made = Made({19200, platform::kParityEven, 8, platform::kStopBitsOne, false});
  // No parity check, no stripping, no translation, no XON/XOFF; breaks dropped.
  EXPECT_EQ(made.c_iflag, tcflag_t{IGNBRK});
  EXPECT_EQ(made.c_oflag, tcflag_t{0});
  EXPECT_EQ(made.c_lflag, tcflag_t{0});
  // With VMIN and VTIME both 0, read() returns at once with whatever is queued, even nothing, so
  // waiting for data has to happen outside read().
  EXPECT_EQ(made.c_cc[VMIN], 0);
  EXPECT_EQ(made.c_cc[VTIME], 0);
  EXPECT_EQ(cfgetospeed(&made), speed_t{B19200});
  EXPECT_EQ(cfgetispeed(&made), speed_t{B19200});
}

TEST(TermiosSettingsTest, RatesWithoutALinuxConstantAreLeftToTheCustomSpeed) {
  for (long baud : {14400L, 56000L, 128000L, 256000L}) {
    // B0 stands for "no constant for this rate". MakeRawTermios still accepts such a rate, so kOk
    // alone does not mean that the description carries the speed.
    EXPECT_EQ(platform::StandardSpeed(baud), speed_t{B0}) << baud;
    termios description{};
    EXPECT_EQ(MakeRawTermios({baud, 0, 8, 0, false}, description), SerialLine::kOk);
  }
  EXPECT_EQ(platform::StandardSpeed(110), speed_t{B110});
  EXPECT_EQ(platform::StandardSpeed(115200), speed_t{B115200});
}

TEST(TermiosSettingsTest, SettingsLinuxCannotRunAreRefused) {
  // Each row spoils one field of a setting that is otherwise fine: 4 and 9 data bits lie just
  // outside 5 to 8, parity 4 and stop code 3 name no mode, and 0 is no speed.
  const std::vector<LineSettings> refused = {
      {9600, platform::kParityNone, 4, platform::kStopBitsOne, false},
      {9600, platform::kParityNone, 9, platform::kStopBitsOne, false},
      {9600, 4, 8, platform::kStopBitsOne, false},
      {9600, platform::kParityNone, 8, 3, false},
      {0, platform::kParityNone, 8, platform::kStopBitsOne, false},
  };
  for (const LineSettings& settings : refused) {
    termios description{};
    EXPECT_EQ(MakeRawTermios(settings, description), SerialLine::kUnsupportedSettings)
        << settings.dataBits << " data bits, parity " << settings.parity << ", stop code "
        << settings.stopBits << ", " << settings.baud << " baud";
  }
}

}  // namespace
