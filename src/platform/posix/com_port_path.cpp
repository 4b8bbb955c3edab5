#include "platform/posix/com_port_path.h"

#include <cstdlib>

namespace platform {

std::string ComPortPath(int n, const SettingsStore* store) {
  if (n < 1 || n > kHighestComPort) {
    return {};
  }
  const std::string name = "Com" + std::to_string(n);
  if (store != nullptr) {
    std::string configured = store->GetText("Ports", name, "");
    if (!configured.empty()) {
      return configured;
    }
  }
  const std::string variable = "PELORAN_COM" + std::to_string(n);
  const char* fromEnvironment = std::getenv(variable.c_str());
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return fromEnvironment;
  }
  return "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace platform
