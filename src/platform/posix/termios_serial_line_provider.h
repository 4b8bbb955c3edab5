// The production SerialLineProvider: "Com<n>" opens the terminal device ComPortPath names.
// The path is looked up anew for every line, so a changed setting applies from the next open.
//
// Threads: any thread.
#pragma once

#include "platform/serial_line.h"
#include "platform/settings_store.h"

namespace platform {

class TermiosSerialLineProvider final : public SerialLineProvider {
 public:
  // `store` (may be null) must outlive the provider.
  explicit TermiosSerialLineProvider(const SettingsStore* store) : store_(store) {}

  std::unique_ptr<SerialLine> CreateLine(int portNumber) override;

 private:
  const SettingsStore* store_;
};

}  // namespace platform
