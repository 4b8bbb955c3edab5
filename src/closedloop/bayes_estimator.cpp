#include "closedloop/bayes_estimator.h"

#include <cmath>

#include "closedloop/bayes_report_lines.h"
#include "closedloop/float_matrix.h"
#include "closedloop/float_vector.h"
#include "closedloop/hill_curve.h"
#include "closedloop/minimiser_types.h"
#include "closedloop/powell.h"
#include "pk/closed_loop_variables.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/prompt_codes.h"
#include "platform/result_codes.h"

namespace {

constexpr int kParameters = 5;

// How far each parameter is moved per unit of level offset, and in which directions Powell
// starts; ke0 stays where the model put it.
constexpr std::array<float, kParameters + 1> kDirections = {0.0f, 1.0f, 1.0f, 20.0f, 0.0f, 20.0f};

// Levels 1..5 start 4, 3, 2, 1 and 0 direction lengths away from the estimated curve,
// alternately above (odd levels) and below (even levels) it.
float StartOffset(int level) {
  if (level <= 0) {
    return 0.0f;
  }
  const float sign = level % 2 == 1 ? 1.0f : -1.0f;
  return sign * static_cast<float>(5 - level);
}

std::string_view VariableName(int row) {
  return closed_loop::kVariables[static_cast<std::size_t>(row)].name;
}

}  // namespace

CBayesEstimator::CBayesEstimator(BayesEstimatorHost& host, COptimiserLock& lock)
    : host_(host), lock_(lock) {
  levels_.fill(kIdleLevel);
  best_.fill(kPassStartBest);
}

int CBayesEstimator::RunBayesEstimation() {
  BeginEstimation();
  while (true) {
    if (!host_.IsRunning()) {
      return 0;
    }
    waitingForSamples_.store(true);
    const bool sampled = WaitForSamples();
    waitingForSamples_.store(false);
    if (!sampled) {
      return kAborted;
    }
    if (RunPasses() == kAborted) {
      return kAborted;
    }
  }
}

void CBayesEstimator::BeginEstimation() {
  levels_.fill(kIdleLevel);
  ResetUpdateTimes(host_.GetRelativeTime());
  host_.WritePkReportLine(kBayesReportColumns);
  host_.WritePkReportLine(kBayesReportUnits);
}

int CBayesEstimator::RunPasses() {
  while (true) {
    StartPass();
    if (!AnyRowPending()) {
      return 0;
    }
    if (RunLevels() == kAborted) {
      return kAborted;
    }
  }
}

float CBayesEstimator::SampleTimeConstant(int row) const {
  float timeConstant_s = kOtherSampleTimeConstant_s;
  if (row == closed_loop::kBis) {
    timeConstant_s = host_.GetBisSampleTimeConstant();
  } else if (row == closed_loop::kNibp) {
    timeConstant_s = host_.GetNibpSampleTimeConstant();
  }
  if (!std::isfinite(timeConstant_s) || timeConstant_s <= 0.0f) {
    return kDefaultSampleTimeConstant_s;
  }
  return timeConstant_s;
}

std::int32_t CBayesEstimator::GetUpdateTime(int row) const {
  if (row < 0 || row >= kRows) {
    return 0;
  }
  return updateTimes_[Index(row)].load();
}

void CBayesEstimator::ResetUpdateTimes(std::int32_t now) {
  for (std::atomic<std::int32_t>& time : updateTimes_) {
    time.store(now);
  }
}

bool CBayesEstimator::StopRequested() const {
  return !host_.IsRunning() || host_.GetStopEvent().IsSet();
}

bool CBayesEstimator::Pause(std::uint32_t ms) {
  host_.GetClock().SleepMs(ms);
  return !StopRequested();
}

// Blocks until a sample event or the stop event is set; false for the stop. The stop event
// comes first so that it wins over samples that keep arriving.
bool CBayesEstimator::WaitForSamples() {
  std::array<platform::Event*, kRows + 1> events{};
  events[0] = &host_.GetStopEvent();
  for (int row = 0; row < kRows; ++row) {
    events[Index(row) + 1] = &host_.GetSampleEvent(Index(row));
  }
  return platform::WaitForAny(events, platform::kInfinite) > 0;
}

bool CBayesEstimator::IsEstimated(int row) const {
  return row >= kFirstEstimatedRow && row <= kLastEstimatedRow &&
         (closed_loop::MaskBit(row) & host_.GetEstimationMask()) != 0;
}

// Every row with a new sample starts again at level 0 from its active curve, over the samples
// held now. The events of rows that are not estimated are reset too, so they wake nobody again.
void CBayesEstimator::StartPass() {
  for (int row = 0; row < kRows; ++row) {
    platform::Event& event = host_.GetSampleEvent(Index(row));
    if (!event.IsSet()) {
      continue;
    }
    event.Reset();
    if (!IsEstimated(row)) {
      continue;
    }
    const std::size_t i = Index(row);
    levels_[i] = 0;
    best_[i] = kPassStartBest;
    counts_[i] = host_.GetSampleCount();
    estimated_[i] = host_.GetActiveHillRow(row);
  }
}

bool CBayesEstimator::AnyRowPending() const {
  for (const int level : levels_) {
    if (level < kIdleLevel) {
      return true;
    }
  }
  return false;
}

// Levels 0..5 over all rows; a row takes part from its own level on. Once a level in which a
// step ran ends more than the pass budget after the start, the pass ends early and the rows not
// yet through go on at their level in the next pass.
int CBayesEstimator::RunLevels() {
  platform::Clock& clock = host_.GetClock();
  const std::uint32_t start = clock.TickCountMs();
  for (int level = 0; level < kIdleLevel; ++level) {
    if (!Pause(kLevelPauseMs)) {
      return kAborted;
    }
    bool stepped = false;
    for (int row = 0; row < kRows; ++row) {
      if (!Pause(kRowPauseMs)) {
        return kAborted;
      }
      if (levels_[Index(row)] != level) {
        continue;
      }
      if (RunRowAtLevel(row, level) == kAborted || !Pause(kRowPauseMs)) {
        return kAborted;
      }
      levels_[Index(row)] = level + 1;
      stepped = true;
    }
    if (stepped && platform::TickElapsedMs(start, clock.TickCountMs()) > kPassBudgetMs) {
      return 0;
    }
  }
  return 0;
}

int CBayesEstimator::RunRowAtLevel(int row, int level) {
  float result = kNoResult;
  if (BayesStep(row, level, counts_[Index(row)], result) == kAborted) {
    return kAborted;
  }
  if (!(result < best_[Index(row)])) {
    return 0;
  }
  best_[Index(row)] = result;
  return AdoptEstimatedRow(row, level, result);
}

// The better curve goes to the closed loop at once, into the history and into the report.
int CBayesEstimator::AdoptEstimatedRow(int row, int level, float result) {
  const HillParameters& curve = estimated_[Index(row)];
  const std::int32_t now = host_.GetRelativeTime();
  updateTimes_[Index(row)].store(now);
  host_.SetActiveHillRow(row, curve);
  AddToParameterHistory(row, now, curve);
  host_.AddClosedLoopVariableBits(closed_loop::MaskBit(row));
  const std::string_view name = VariableName(row);
  if (host_.SetUserString(PromptId::kBayesEstimateLine,
                          FormatBayesInformationLine(name, curve, result, level),
                          prompt_type::kInformationLine, false, false) == prompt_result::kStopped) {
    return kAborted;
  }
  host_.WritePkReportLine(FormatBayesReportLine(name, now, curve, result, level));
  return 0;
}

void CBayesEstimator::AddToParameterHistory(int row, std::int32_t now,
                                            const HillParameters& curve) {
  if (row == closed_loop::kBis) {
    host_.GetBisParameterHistory().Add(now, curve);
  } else if (row == closed_loop::kNibp) {
    host_.GetNibpParameterHistory().Add(now, curve);
  }
}

// After the minimisation, with the optimiser lock given back: the user answers each report.
void CBayesEstimator::ReportNumericalErrors(const CNumericalErrorLog& errors) {
  errors.ForEach([this](int code) { host_.ReportNumericalError(NumericalErrorMessage(code)); });
}

int CBayesEstimator::BayesStep(int row, int level, std::size_t sampleCount, float& result) {
  result = kNoResult;
  if (row < kFirstEstimatedRow || row > kLastEstimatedRow) {
    return 0;
  }
  const BayesPriors priors = host_.GetBayesPriors(row);
  if (!BayesPriorsUsable(priors)) {
    return 0;
  }
  CFloatVector p(1, kParameters);
  CFloatMatrix xi(1, kParameters, 1, kParameters);
  if (!p.IsAllocated() || !xi.IsAllocated()) {
    CNumericalErrorLog refused;
    for (const int error : {p.AllocationError(), xi.AllocationError()}) {
      if (error != numerical_error::kNone) {
        refused.Add(error);
      }
    }
    ReportNumericalErrors(refused);
    return 0;
  }
  const HillParameters& start = estimated_[Index(row)];
  const float offset = StartOffset(level);
  for (int k = 1; k <= kParameters; ++k) {
    const float direction = kDirections[static_cast<std::size_t>(k)];
    xi[k][k] = direction;
    p[k] = start[k] + offset * direction;
  }
  if (StopRequested()) {
    return kAborted;
  }
  CBayesObjectiveContext context(host_, sampleCount, row, priors, SampleTimeConstant(row),
                                 host_.GetRelativeTime());
  CNumericalErrorLog errors;
  const MinimiserCall call{lock_, &errors, [this] { return StopRequested(); }};
  std::int16_t iterations = 0;
  float minimum = 0.0f;
  const int outcome = powell(call, p, xi, kParameters, kPowellTolerance, iterations, minimum,
                             BayesObjective, &context);
  ReportNumericalErrors(errors);
  if (outcome == minimiser_result::kAborted) {
    return kAborted;
  }
  if (outcome < 0 || !std::isfinite(minimum) || !HillFitAcceptable(p.Data())) {
    return 0;
  }
  result = minimum;
  for (int k = 1; k <= kParameters; ++k) {
    estimated_[Index(row)][k] = p[k];
  }
  return 0;
}
