// The trouble reports of the minimisers: an iteration limit reached or memory refused. The
// numeric code only names them, by code, in the log of its minimisation; the estimator that ran
// the minimisation shows each one to the user through its host, as a message box with an OK
// button, once the minimiser has returned and given back the optimiser lock. The computation
// carries on (or ends with the best point it has) either way; the program never exits because
// of a report.
//
// Threads: a log belongs to the minimising thread; the free functions are pure.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace numerical_error {
inline constexpr int kNone = 0;
// Memory for a vector refused (or bounds that cannot be).
inline constexpr int kVectorAllocation = 1;
// Memory for a matrix's row pointers, or for its rows, refused (or bounds that cannot be).
inline constexpr int kMatrixRowPointers = 2;
inline constexpr int kMatrixRows = 3;
// The iteration budgets of powell, of Brent's line search and of the simplex.
inline constexpr int kPowellIterations = 4;
inline constexpr int kBrentIterations = 5;
inline constexpr int kAmoebaIterations = 6;
}  // namespace numerical_error

inline constexpr int kNumericalErrorBufferSize = 200;

// The short text of a code ("Too many iterations in BRENT"); empty for kNone or an unknown code.
std::string_view NumericalErrorText(int code);
// "Numerical Recipes run-time error...<text>...program should exit...", cut to
// kNumericalErrorBufferSize - 1 characters.
std::string FormatNumericalErrorMessage(std::string_view text);
// The message the user sees for a code.
std::string NumericalErrorMessage(int code);

// The reports of one minimisation, in the order they arose. A run of equal codes is kept as the
// code and its count, so that a search that hits Brent's limit on every line still fits; once
// kCapacity runs are taken a different code is dropped (no minimisation comes near that).
class CNumericalErrorLog {
 public:
  static constexpr std::size_t kCapacity = 8;

  struct Run {
    int code = numerical_error::kNone;
    int count = 0;
  };

  void Add(int code);
  bool IsEmpty() const { return runs_ == 0; }
  // Every report, in order: a run of n equal codes calls `report` n times.
  template <typename Report>
  void ForEach(Report&& report) const {
    for (std::size_t i = 0; i < runs_; ++i) {
      for (int n = 0; n < log_[i].count; ++n) {
        report(log_[i].code);
      }
    }
  }
  std::size_t RunCount() const { return runs_; }
  const Run& RunAt(std::size_t i) const { return log_[i]; }
  void Clear() { runs_ = 0; }

 private:
  std::array<Run, kCapacity> log_{};
  std::size_t runs_ = 0;
};
