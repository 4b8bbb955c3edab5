#include "closedloop/numerical_error.h"

#include <cstdio>

void numericalError(platform::UserInterface* ui, std::string_view text) {
  if (ui == nullptr) {
    return;
  }
  char message[kNumericalErrorBufferSize];
  std::snprintf(message, sizeof message,
                "Numerical Recipes run-time error...%.*s...program should exit...",
                static_cast<int>(text.size()), text.data());
  ui->ShowMessage(message, platform::MessageIcon::kExclamation, platform::MessageButtons::kOk);
}
