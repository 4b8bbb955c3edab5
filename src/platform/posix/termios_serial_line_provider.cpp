#include "platform/posix/termios_serial_line_provider.h"

#include "platform/posix/com_port_path.h"
#include "platform/posix/termios_serial_line.h"

namespace platform {

std::unique_ptr<SerialLine> TermiosSerialLineProvider::CreateLine(int portNumber) {
  std::string path = ComPortPath(portNumber, store_);
  if (path.empty()) {
    return nullptr;
  }
  return std::make_unique<TermiosSerialLine>(std::move(path));
}

}  // namespace platform
