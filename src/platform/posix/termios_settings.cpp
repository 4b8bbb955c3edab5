#include "platform/posix/termios_settings.h"

#include <array>
#include <utility>

namespace platform {
namespace {

constexpr std::array<std::pair<long, speed_t>, 19> kStandardSpeeds = {{
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
}};

// Placeholder speed for rates set afterwards through the arbitrary-speed interface.
constexpr speed_t kPlaceholderSpeed = B38400;

bool CharacterSizeFlag(int dataBits, tcflag_t& flag) {
  switch (dataBits) {
    case 5:
      flag = CS5;
      return true;
    case 6:
      flag = CS6;
      return true;
    case 7:
      flag = CS7;
      return true;
    case 8:
      flag = CS8;
      return true;
    default:
      // Linux UARTs have no four-bit characters.
      return false;
  }
}

bool ParityFlags(int parity, tcflag_t& flags) {
  switch (parity) {
    case kParityNone:
      flags = 0;
      return true;
    case kParityOdd:
      flags = PARENB | PARODD;
      return true;
    case kParityEven:
      flags = PARENB;
      return true;
    case kParityMark:
      // "Stick" parity: with CMSPAR the parity bit is always the value of PARODD, here 1.
      flags = PARENB | PARODD | CMSPAR;
      return true;
    default:
      return false;
  }
}

bool StopBitFlags(int stopBits, tcflag_t& flags) {
  switch (stopBits) {
    case kStopBitsOne:
      flags = 0;
      return true;
    case kStopBitsOneAndAHalf:
      // Linux has no one and a half stop bits: CSTOPB sends two, which a device expecting one
      // and a half accepts, and a UART receiver checks only the first stop bit anyway.
    case kStopBitsTwo:
      flags = CSTOPB;
      return true;
    default:
      return false;
  }
}

}  // namespace

speed_t StandardSpeed(long baud) {
  for (const auto& [rate, speed] : kStandardSpeeds) {
    if (rate == baud) {
      return speed;
    }
  }
  return B0;
}

int MakeRawTermios(const LineSettings& settings, termios& description) {
  tcflag_t sizeFlag = 0;
  tcflag_t parityFlags = 0;
  tcflag_t stopFlags = 0;
  if (settings.baud <= 0 || !CharacterSizeFlag(settings.dataBits, sizeFlag) ||
      !ParityFlags(settings.parity, parityFlags) || !StopBitFlags(settings.stopBits, stopFlags)) {
    return SerialLine::kUnsupportedSettings;
  }

  // Input: no parity checking, no stripping, no CR/NL translation, no XON/XOFF; a break is
  // dropped rather than delivered as a NUL byte that a protocol parser would take for data.
  description.c_iflag = IGNBRK;
  description.c_oflag = 0;
  description.c_lflag = 0;
  // CLOCAL: the modem lines never hang the line up; HUPCL off: closing leaves DTR and RTS to
  // the settings made at open.
  description.c_cflag = CREAD | CLOCAL | sizeFlag | parityFlags | stopFlags;
  if (settings.rtsCts) {
    description.c_cflag |= CRTSCTS;
  }
  // Reads return at once with whatever is waiting.
  description.c_cc[VMIN] = 0;
  description.c_cc[VTIME] = 0;

  const speed_t speed = StandardSpeed(settings.baud);
  const speed_t applied = speed != B0 ? speed : kPlaceholderSpeed;
  cfsetispeed(&description, applied);
  cfsetospeed(&description, applied);
  return SerialLine::kOk;
}

}  // namespace platform
