// The seam between the core and whatever shows things to the user: a window, a console or a
// test recorder. The core asks questions and posts notifications only through this interface.
//
// Threads: every operation may be called from any thread. Implementations that own a window
// marshal to their user-interface thread; ShowMessage blocks the caller until it is answered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class MessageIcon { kNone, kInformation, kExclamation, kQuestion, kStop };

enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel };

enum class MessageAnswer { kOk, kCancel, kYes, kNo, kRetry };

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal message box: the text, an icon and a set of buttons; returns the button pressed.
  virtual MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                                    MessageButtons buttons) = 0;

  // File choosers. `filter` is a list of "description|pattern" pairs separated by '|'.
  // An empty optional means the user cancelled.
  virtual std::optional<std::string> ChooseFileToOpen(std::string_view title,
                                                      std::string_view filter) = 0;
  virtual std::optional<std::string> ChooseFileToSave(std::string_view title,
                                                      std::string_view suggested_name,
                                                      std::string_view filter) = 0;

  // An integer notification code posted to the session's views from any thread; the views
  // handle it later on their own thread.
  virtual void PostViewCode(int code) = 0;

  // A refresh request to every view of the session with an update hint (a bit set; 0 means
  // everything).
  virtual void UpdateViews(unsigned hint) = 0;
};

// The accepting answer of a set of buttons: OK, Yes or Retry. What a user who agrees to
// everything presses (--yes, and a recorder with no scripted answer left).
MessageAnswer AcceptingAnswer(MessageButtons buttons);
// What nobody's answer means: OK for an OK-only message, Cancel where offered, else No.
MessageAnswer SafeAnswer(MessageButtons buttons);

// Shorthand for the commonest case: a message with the exclamation icon and an OK button.
inline void ShowWarning(UserInterface& ui, std::string_view text) {
  ui.ShowMessage(text, MessageIcon::kExclamation, MessageButtons::kOk);
}

}  // namespace platform
