// The bookkeeping of one minimisation: every evaluation of the objective passes through here,
// so the stop request is asked before each one, a value that is not finite ends the run, and
// the lowest finite value seen is kept with its point. Once the run has ended, Evaluate no
// longer calls the objective and answers not-a-number, which makes the bracketing and the line
// search (that stop at the first non-finite value) unwind on their own.
//
// Threads: an object belongs to the minimising thread, which holds the optimiser lock.
#pragma once

#include "closedloop/float_vector.h"
#include "closedloop/minimiser_types.h"

class CMinimiserRun {
 public:
  // n: the dimension of the points passed to Evaluate. Call IsUsable() before use: the memory
  // for the best point may have been refused (noted).
  CMinimiserRun(const MinimiserCall& call, MinimiserObjective objective, void* context, int n);

  bool IsUsable() const { return best_.IsAllocated(); }
  int Dimension() const { return dimension_; }
  // Notes a trouble report (a numerical_error code) in the call's log.
  void Note(int code) const;
  // True when the vector was allocated; otherwise notes its failure.
  bool NoteIfRefused(const CFloatVector& vector) const;

  // The objective at p[1..n], or not-a-number once the run has ended (stop request now or
  // before, or a non-finite value now or before).
  float Evaluate(const float* p);
  // Number of calls of the objective so far.
  int Evaluations() const { return evaluations_; }

  bool HasEnded() const { return result_ != minimiser_result::kMinimumFound; }
  // kMinimumFound while the run goes on; afterwards the reason it ended.
  int Result() const { return result_; }
  // Ends the run after a budget ran out, noting the report `code`.
  void EndAtLimit(int code);
  // Ends the run for a reason found outside it (refused memory, unusable values on entry).
  void End(int result) { result_ = result; }

  bool HasBestPoint() const { return hasBest_; }
  float BestValue() const { return bestValue_; }
  const CFloatVector& BestPoint() const { return best_; }

 private:
  void Remember(const float* p, float value);

  const MinimiserCall& call_;
  const MinimiserObjective objective_;
  void* const context_;
  const int dimension_;
  int evaluations_ = 0;
  int result_ = minimiser_result::kMinimumFound;
  bool hasBest_ = false;
  float bestValue_ = 0;
  CFloatVector best_;
};
