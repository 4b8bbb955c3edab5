// Where the catalogue and the kinetic-file reader send their warnings: to the owning session
// when the model belongs to one, else to the warning host the model was built with. The model
// itself never talks to the user.
#pragma once

#include <string_view>

#include "pk/pk_model.h"

namespace pk_messages {

inline void ShowModelWarning(const CPkModel& model, std::string_view text) {
  if (model.document != nullptr) {
    model.document->ReportModelWarning(text);
  } else if (platform::WarningHost* warnings = model.GetWarningHost()) {
    warnings->ReportWarning(text);
  }
}

}  // namespace pk_messages
