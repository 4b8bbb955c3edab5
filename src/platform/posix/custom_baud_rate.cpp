#include "platform/posix/custom_baud_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform {

bool SetCustomBaudRate(int fd, long baud) {
  if (baud <= 0) {
    return false;
  }
  termios2 description{};
  if (ioctl(fd, TCGETS2, &description) != 0) {
    return false;
  }
  description.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  description.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  description.c_ospeed = static_cast<speed_t>(baud);
  description.c_ispeed = static_cast<speed_t>(baud);
  return ioctl(fd, TCSETS2, &description) == 0;
}

long ReadBaudRate(int fd) {
  termios2 description{};
  if (ioctl(fd, TCGETS2, &description) != 0) {
    return 0;
  }
  return static_cast<long>(description.c_ospeed);
}

}  // namespace platform
