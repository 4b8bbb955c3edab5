// CHillEstimator: the end-of-induction fit of the concentration-effect (Hill) curves.
//
// For each requested variable (EMG, MEF, SEF, BIS, NIBP, in that order) it takes the baseline
// from the samples before the drug reached the plasma, fits c0, gamma and Emax from up to five
// start points with the downhill simplex and Powell's method, asks the anaesthetist to confirm
// the lowest effect the curve allows (a different entry refits with Emax fixed by it), writes
// the accepted curve into the estimated Hill table and everything it did into the PK report.
// A variable without a believable fit is dropped from the result mask; a curve holding a value
// that is not finite is never believed.
//
// Threads: EstimateHillCurves runs on the session's Hill-calculation thread and blocks it for
// the prompts; nothing else calls an estimator at the same time. It ends with kAborted within a
// few milliseconds of the session's running flag going to 0 (the minimisers ask before every
// evaluation). The sample source is read while the control thread appends to it; the estimated
// table, the masks and the report are written on the calling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "closedloop/hill_baseline.h"
#include "closedloop/hill_sample_source.h"
#include "closedloop/numerical_error_host.h"
#include "files/data_file.h"
#include "pk/hill_parameters.h"
#include "platform/prompt_host.h"

class COptimiserLock;
class CPkModel;

// A variable the estimation can fit: its mask bit, its row in the Hill tables (and position in
// a sample), its label in the report lines and the header line of its report part.
struct HillEstimatedVariable {
  std::int32_t maskBit;
  int row;
  std::string_view label;
  std::string_view header;
};

inline constexpr std::array<HillEstimatedVariable, 5> kHillEstimatedVariables = {{
    {0x001, 1, "NIBP,", "NIBP\n"},
    {0x002, 2, "BIS ,", "BIS\n"},
    {0x004, 3, "SEF ,", "SEF\n"},
    {0x008, 4, "MEF ,", "MEF\n"},
    {0x400, 8, "EMG ,", "EMG\n"},
}};

// The start point of start variant 0..4 for a variable with this baseline: c0 from 0.5 to 6.5,
// gamma 0.5, 1.5, 1.5, 1.5, 2.5, Emax from 30 % to 80 % of the baseline (or, with a lowest
// target, the Emax that puts 95 % of the maximum effect there), ke0 as given, E0 the baseline.
HillParameters HillStartPoint(int variant, float baseline, float ke0PerSecond,
                              std::optional<float> lowestTarget);

class CHillEstimator {
 public:
  static constexpr int kFinished = 0;
  static constexpr int kAborted = ::kAborted;

  // `session`: prompts and the running flag; `errors` receives the minimisers' reports.
  // `optimiserLock` and `baselineMemory` are the process-wide ones. All must outlive the
  // estimator.
  CHillEstimator(PromptHost& session, NumericalErrorHost& errors, HillSampleSource& samples,
                 COptimiserLock& optimiserLock, CHillBaselineMemory& baselineMemory);

  // Fits the variables of `requestedMask`. `resultMask` is set to the requested bits that name
  // a variable of kHillEstimatedVariables and loses the bit of every variable that cannot be
  // fitted. Accepted curves go into `estimated` (rows of failing variables keep their values).
  // `report` receives the report lines; `ke0PerSecond` is the model's equilibration rate.
  // Returns kFinished, or kAborted when the session closed (the result mask then still holds
  // the bits not yet dealt with, and nothing more is written).
  int EstimateHillCurves(CDataFile& report, float ke0PerSecond, HillTable& estimated,
                         std::int32_t requestedMask, std::int32_t& resultMask);
  // The same with the model as the report and as the source of ke0.
  int EstimateHillCurves(CPkModel& model, HillTable& estimated, std::int32_t requestedMask,
                         std::int32_t& resultMask);

 private:
  PromptHost& session_;
  NumericalErrorHost& errors_;
  HillSampleSource& samples_;
  COptimiserLock& optimiserLock_;
  CHillBaselineMemory& baselineMemory_;
};
