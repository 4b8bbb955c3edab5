// Turning the configuration's line settings into a raw-mode terminal description.
//
// Linux has no speed constant for some rates the configuration offers (14400, 56000, 128000,
// 256000); for those the description keeps a placeholder speed and the caller sets the real
// rate through the kernel's arbitrary-speed interface (custom_baud_rate.h).
//
// Threads: pure functions, any thread.
#pragma once

#include <termios.h>

#include "platform/serial_line.h"

namespace platform {

// The speed constant Linux has for `baud`, or B0 when it has none.
speed_t StandardSpeed(long baud);

// Fills `description` (which should come from tcgetattr) for raw binary I/O with `settings`:
// no echo, no line editing, no signals, no translation of CR or NL, NUL bytes and bytes with
// parity or framing faults delivered as received, breaks ignored, no XON/XOFF, no modem-line
// hang-up, CTS/RTS handshake exactly when asked for. Returns SerialLine::kOk, or
// SerialLine::kUnsupportedSettings for settings Linux cannot run (4 data bits, unknown parity
// or stop-bit codes, a rate that is not positive).
int MakeRawTermios(const LineSettings& settings, termios& description);

}  // namespace platform
