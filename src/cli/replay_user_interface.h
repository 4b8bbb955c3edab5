// ReplayUserInterface: the console as a headless replay shows it. Everything goes to the
// console, except the session's own end-of-file message: the window shows it as a warning
// because the replay there simply stops, but on the command line the end of the recording is
// the normal end of the command, which the summary reports.
//
// Threads: as the console it wraps (any thread).
#pragma once

#include "platform/user_interface.h"

namespace cli {

class ReplayUserInterface final : public platform::UserInterface {
 public:
  explicit ReplayUserInterface(platform::UserInterface& console) : console_(console) {}

  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageIcon icon,
                                      platform::MessageButtons buttons) override;
  std::optional<std::string> ChooseFileToOpen(std::string_view title,
                                              std::string_view filter) override {
    return console_.ChooseFileToOpen(title, filter);
  }
  std::optional<std::string> ChooseFileToSave(std::string_view title,
                                              std::string_view suggested_name,
                                              std::string_view filter) override {
    return console_.ChooseFileToSave(title, suggested_name, filter);
  }
  void PostViewCode(int code) override { console_.PostViewCode(code); }
  void UpdateViews(unsigned hint) override { console_.UpdateViews(hint); }

 private:
  platform::UserInterface& console_;
};

}  // namespace cli
