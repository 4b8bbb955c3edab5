// NumericalErrorHost: where an estimator sends the minimisers' trouble reports
// (closedloop/numerical_error.h) once the minimisers have returned. The minimisers only return
// codes; the session shows each report to the user in a message box with the exclamation icon
// and an OK button, which the estimator waits for.
//
// Threads: called on the estimator's thread.
#pragma once

#include <string_view>

class NumericalErrorHost {
 public:
  virtual ~NumericalErrorHost() = default;

  virtual void ReportNumericalError(std::string_view message) = 0;
};
