// The trouble reports a minimisation noted, as codes and as the texts the user is shown.
#pragma once

#include <string>
#include <vector>

#include "closedloop/numerical_error.h"

namespace minimiser_test {

inline std::vector<int> ReportedCodes(const CNumericalErrorLog& errors) {
  std::vector<int> codes;
  errors.ForEach([&codes](int code) { codes.push_back(code); });
  return codes;
}

inline std::vector<std::string> ReportedTexts(const CNumericalErrorLog& errors) {
  std::vector<std::string> texts;
  errors.ForEach([&texts](int code) { texts.push_back(NumericalErrorMessage(code)); });
  return texts;
}

}  // namespace minimiser_test
