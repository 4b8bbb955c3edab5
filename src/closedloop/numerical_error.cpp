#include "closedloop/numerical_error.h"

#include <limits>

std::string_view NumericalErrorText(int code) {
  switch (code) {
    case numerical_error::kVectorAllocation:
      return "allocation failure in vector()";
    case numerical_error::kMatrixRowPointers:
      return "allocation failure 1 in matrix()";
    case numerical_error::kMatrixRows:
      return "allocation failure 2 in matrix()";
    case numerical_error::kPowellIterations:
      return "Too many iterations in routine POWELL";
    case numerical_error::kBrentIterations:
      return "Too many iterations in BRENT";
    case numerical_error::kAmoebaIterations:
      return "Too many iterations in AMOEBA";
    default:
      return {};
  }
}

std::string FormatNumericalErrorMessage(std::string_view text) {
  std::string message = "Numerical Recipes run-time error...";
  message.append(text);
  message.append("...program should exit...");
  if (message.size() > kNumericalErrorBufferSize - 1) {
    message.resize(kNumericalErrorBufferSize - 1);
  }
  return message;
}

std::string NumericalErrorMessage(int code) {
  return FormatNumericalErrorMessage(NumericalErrorText(code));
}

void CNumericalErrorLog::Add(int code) {
  if (runs_ > 0 && log_[runs_ - 1].code == code) {
    if (log_[runs_ - 1].count < std::numeric_limits<int>::max()) {
      ++log_[runs_ - 1].count;
    }
    return;
  }
  if (runs_ == kCapacity) {
    return;
  }
  log_[runs_++] = Run{code, 1};
}
