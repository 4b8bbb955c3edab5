// A stand-in console user interface for peloran-cli: messages go to the error stream and are
// answered at once with the positive button (OK, Yes); a Retry/Cancel question is cancelled so
// that no retry loop can run unattended. File choosers are cancelled; view codes and update
// hints have no view to go to.
//
// Threads: ShowMessage may be called from any thread; lines are written under a lock.
#pragma once

#include <mutex>
#include <ostream>

#include "platform/user_interface.h"

namespace cli {

class CliUserInterface : public platform::UserInterface {
 public:
  explicit CliUserInterface(std::ostream& err) : err_(err) {}

  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageIcon icon,
                                      platform::MessageButtons buttons) override;
  std::optional<std::string> ChooseFileToOpen(std::string_view title,
                                              std::string_view filter) override;
  std::optional<std::string> ChooseFileToSave(std::string_view title,
                                              std::string_view suggested_name,
                                              std::string_view filter) override;
  void PostViewCode(int) override {}
  void UpdateViews(unsigned) override {}

  // How many messages have been shown, so that a command can tell that a step complained.
  int MessageCount();

 private:
  std::mutex mutex_;
  int messageCount_ = 0;
  std::ostream& err_;
};

}  // namespace cli
