#include "cli/cli_user_interface.h"

namespace cli {

platform::MessageAnswer CliUserInterface::ShowMessage(std::string_view text, platform::MessageIcon,
                                                      platform::MessageButtons buttons) {
  {
    const std::lock_guard lock(mutex_);
    err_ << text << '\n' << std::flush;
    ++messageCount_;
  }
  switch (buttons) {
    case platform::MessageButtons::kYesNo:
    case platform::MessageButtons::kYesNoCancel:
      return platform::MessageAnswer::kYes;
    case platform::MessageButtons::kRetryCancel:
      return platform::MessageAnswer::kCancel;
    case platform::MessageButtons::kOk:
    case platform::MessageButtons::kOkCancel:
      break;
  }
  return platform::MessageAnswer::kOk;
}

int CliUserInterface::MessageCount() {
  const std::lock_guard lock(mutex_);
  return messageCount_;
}

std::optional<std::string> CliUserInterface::ChooseFileToOpen(std::string_view, std::string_view) {
  return std::nullopt;
}

std::optional<std::string> CliUserInterface::ChooseFileToSave(std::string_view, std::string_view,
                                                              std::string_view) {
  return std::nullopt;
}

}  // namespace cli
