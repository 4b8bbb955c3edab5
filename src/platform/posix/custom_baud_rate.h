// Line speeds Linux has no constant for, through the kernel's arbitrary-speed interface
// (termios2 with BOTHER). Kept in a file of its own because the kernel's terminal header
// cannot share a translation unit with the C library's <termios.h>.
//
// Threads: any thread; callers serialise calls on one descriptor.
#pragma once

namespace platform {

// Sets input and output speed of the open terminal `fd` to `baud`; false when the kernel or
// the driver refuses.
bool SetCustomBaudRate(int fd, long baud);

// The output speed the driver keeps for `fd`, in baud; 0 when it cannot be read.
long ReadBaudRate(int fd);

}  // namespace platform
