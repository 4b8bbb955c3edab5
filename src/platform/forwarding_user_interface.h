// ForwardingUserInterface: a user interface that hands every call on to another one. A wrapper
// that changes what one operation does (a replay's console, a test's prompt watcher) derives
// from it and overrides that operation alone.
//
// Threads: as the interface it forwards to; the wrapped interface must outlive the wrapper.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/user_interface.h"

namespace platform {

class ForwardingUserInterface : public UserInterface {
 public:
  explicit ForwardingUserInterface(UserInterface& inner) : inner_(inner) {}

  MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override {
    return inner_.ShowMessage(text, icon, buttons);
  }
  std::optional<std::string> ChooseFileToOpen(std::string_view title,
                                              std::string_view filter) override {
    return inner_.ChooseFileToOpen(title, filter);
  }
  std::optional<std::string> ChooseFileToSave(std::string_view title,
                                              std::string_view suggested_name,
                                              std::string_view filter) override {
    return inner_.ChooseFileToSave(title, suggested_name, filter);
  }
  void PostViewCode(int code) override { inner_.PostViewCode(code); }
  void UpdateViews(unsigned hint) override { inner_.UpdateViews(hint); }

 private:
  UserInterface& inner_;
};

}  // namespace platform
