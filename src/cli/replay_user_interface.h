// ReplayUserInterface: the console as a headless replay shows it. Everything goes to the
// console, except the session's own end-of-file message: the window shows it as a warning
// because the replay there simply stops, but on the command line the end of the recording is
// the normal end of the command, which the summary reports.
//
// Threads: as the console it wraps (any thread).
#pragma once

#include <string_view>

#include "platform/forwarding_user_interface.h"

namespace cli {

class ReplayUserInterface final : public platform::ForwardingUserInterface {
 public:
  explicit ReplayUserInterface(platform::UserInterface& console)
      : platform::ForwardingUserInterface(console) {}

  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageIcon icon,
                                      platform::MessageButtons buttons) override;
};

}  // namespace cli
