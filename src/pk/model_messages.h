// Where the catalogue and the kinetic-file reader show their messages: the owning session's
// user interface when the model belongs to one, else the one the model was built with.
#pragma once

#include "pk/pk_model.h"
#include "platform/user_interface.h"

namespace pk_messages {

inline platform::UserInterface* MessageTarget(const CPkModel& model) {
  if (model.document != nullptr && model.document->GetUserInterface() != nullptr) {
    return model.document->GetUserInterface();
  }
  return model.GetUserInterface();
}

inline void ShowModelWarning(const CPkModel& model, std::string_view text) {
  platform::UserInterface* ui = MessageTarget(model);
  if (ui != nullptr) {
    platform::ShowWarning(*ui, text);
  }
}

}  // namespace pk_messages
