// UserInterfaceWarnings: warnings shown in a user interface's message box, with the
// exclamation icon and an OK button. Without a user interface nothing is shown.
//
// Threads: as the user interface's ShowMessage (any thread; it blocks until answered).
#pragma once

#include <string_view>

#include "platform/user_interface.h"
#include "platform/warning_host.h"

namespace platform {

class UserInterfaceWarnings : public WarningHost {
 public:
  // `ui` may be null; it must outlive this object.
  explicit UserInterfaceWarnings(UserInterface* ui) : ui_(ui) {}

  void ReportWarning(std::string_view text) override {
    if (ui_ != nullptr) {
      ShowWarning(*ui_, text);
    }
  }

 private:
  UserInterface* ui_;
};

}  // namespace platform
