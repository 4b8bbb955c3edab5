// The closed-loop start-up: the induction a closed-loop session runs before closed loop can be
// switched on. Its phase lives in the InductionPhase bits of the state word.
//
// Default method: wait for baseline samples, raise the concentration step by step (the
// controller does that each second), hold it, then fit the Hill curves on the estimator thread
// and decide which variables closed loop may steer on. Bayes method: wait for one sample of
// each, start from the configured priors and let the Bayesian estimator refine them for the
// rest of the session.
#include <cstdio>
#include <string>

#include "closedloop/hill_estimator.h"
#include "platform/prompt_codes.h"
#include "session/peloran_doc.h"

namespace {

constexpr std::int16_t kDefaultBisValues = 10;
constexpr std::int16_t kDefaultBpValues = 2;
constexpr std::int16_t kBayesBisValues = 1;
constexpr std::int16_t kBayesBpValues = 1;
constexpr std::uint32_t kCountdownPollMs = 10;

// Rows and columns of the Hill tables that the start-up copies.
constexpr int kFirstRow = 1;
constexpr int kLastRow = 11;
// The lowest effect a fitted curve offers as target: 95 % of its maximum effect.
constexpr float kLowestEffectShare = 0.95f;

constexpr std::string_view kSkipSuffix = " Press SKIP to skip BP";
constexpr std::string_view kBayesStatus =
    "Using Bayes method. Parameters calculated. Closed-loop enabled. ";
constexpr std::string_view kBayesReportLine =
    "Using Bayes method. Parameters calculated continuously. \n";
constexpr std::string_view kMaintainingStatus =
    "Maintaining set concentration. THIS IS NO CLOSED-LOOP! WATCH YOUR PATIENT!.";
constexpr std::string_view kRiseStatus =
    "Conc. rise 0.5ug/ml/50s to reach BIS target. THIS IS NO CLOSED-LOOP! WATCH YOUR PATIENT!.";
constexpr std::string_view kCalculatingStatus =
    "Calculating Hill curves. THIS IS NO CLOSED-LOOP! WATCH YOUR PATIENT!.";
constexpr std::string_view kPleaseWaitStatus =
    "Please wait until closed-loop parameters are calculated before starting intubation";
constexpr std::string_view kInsufficientStatus =
    "Induction data insufficient to calculate Hillcurves. No closed-loop possible... ";
constexpr std::string_view kDefaultMethodStatus =
    "Using default method. Parameters calculated. Closed-loop enabled. ";
constexpr std::string_view kBayesMessage = "Using Bayes to calculate Hillcurves... ";
constexpr std::string_view kCalculatedMessage = "Parameters calculated. Closed-loop enabled. ";

// The steerable variables in bit order, with their names on the "CL possible" line.
struct SteerableName {
  int row;
  std::string_view name;
};
constexpr SteerableName kSteerableNames[] = {{closed_loop::kNibp, ",NIBP"},
                                             {closed_loop::kBis, ",BIS "},
                                             {closed_loop::kSef, ",SEF "},
                                             {closed_loop::kMef, ",MEF "},
                                             {closed_loop::kEmg, ",EMG "}};

std::string CountdownText(std::int16_t bis, std::int16_t bp) {
  char text[96];
  std::snprintf(text, sizeof text, "Waiting for %d BIS values and %d BP values.", bis, bp);
  std::string shown = text;
  if (bp != 0) {
    shown += kSkipSuffix;
  }
  return shown;
}

bool IsEstimatorMode(std::uint32_t mode) {
  return mode == system_mode::kReal || mode == system_mode::kSimulation ||
         mode == system_mode::kCalculation;
}

}  // namespace

int CPeloranDoc::StepInduction() {
  const std::uint32_t word = GetSystemMode();
  const std::uint32_t phase = word & system_mode::kInductionPhase;
  if ((word & system_mode::kClosedLoopCapable) == 0 ||
      (phase != system_mode::kInductionRise && phase != system_mode::kInductionMaintaining)) {
    return 0;
  }
  return AdvanceInduction();
}

int CPeloranDoc::AdvanceInduction() {
  switch (GetSystemMode() & system_mode::kInductionPhase) {
    case system_mode::kInductionRise:
      if (ShowStatus(PromptId::kInductionMaintaining, kMaintainingStatus) ==
          prompt_result::kStopped) {
        return kAborted;
      }
      ReplaceInductionPhase(system_mode::kInductionMaintaining);
      return 0;
    case system_mode::kInductionMaintaining:
      ReplaceInductionPhase(system_mode::kInductionCalculating);
      DeleteEstimatorThread();
      StartThread(
          estimatorThread_, [this] { return RunHillCalculation(); },
          platform::ThreadPriority::kNormal);
      return 0;
    case system_mode::kInductionCalculating:
      return FinishHillCalculation();
    default:
      break;
  }
  if (IsBayesOn()) {
    return StartBayesMethod();
  }
  const int waited = WaitForInductionSamples(kDefaultBisValues, kDefaultBpValues);
  if (waited != 0) {
    return waited;
  }
  ReplaceInductionPhase(system_mode::kInductionRise);
  return 0;
}

// The baseline: the countdowns fall with each EEG and anaesthesia-monitor sample; the Skip
// button gives up on the blood pressure. A Calculation session has its samples in the record.
int CPeloranDoc::WaitForInductionSamples(std::int16_t bisValues, std::int16_t bpValues) {
  bisCountdown_.store(bisValues);
  bpCountdown_.store(bpValues);
  if (requestedMode_.load() == system_mode::kCalculation) {
    return 0;
  }
  int shownSum = bisValues + bpValues;
  if (SetUserString(PromptId::kSkipBpCountdown, CountdownText(bisValues, bpValues),
                    prompt_type::kPromptSkip, true, false) == prompt_result::kStopped) {
    return kAborted;
  }
  bool holdsChannel = true;
  while (bisCountdown_.load() != 0 || bpCountdown_.load() != 0) {
    const std::int16_t bis = bisCountdown_.load();
    const std::int16_t bp = bpCountdown_.load();
    if (bis + bp != shownSum) {
      shownSum = bis + bp;
      if (holdsChannel) {
        ReleaseUserString();
        holdsChannel = false;
      }
      std::uint16_t shown = 0;
      if (bp != 0) {
        shown = SetUserString(PromptId::kSkipBpCountdown, CountdownText(bis, bp),
                              prompt_type::kPromptSkip, true, false);
        holdsChannel = shown == prompt_result::kShown;
      } else {
        shown = ShowStatus(PromptId::kInductionCountdown, CountdownText(bis, bp));
      }
      if (shown == prompt_result::kStopped) {
        return kAborted;
      }
    }
    if (holdsChannel && GetButton1Code() == prompt_button::kPressed) {
      bpCountdown_.store(0);
    }
    clock_.SleepMs(kCountdownPollMs);
    if (!IsRunning()) {
      if (holdsChannel) {
        ReleaseUserString();
      }
      return kAborted;
    }
  }
  if (holdsChannel) {
    ReleaseUserString();
  }
  return 0;
}

int CPeloranDoc::StartBayesMethod() {
  const int waited = WaitForInductionSamples(kBayesBisValues, kBayesBpValues);
  if (waited != 0) {
    return waited;
  }
  if (!IsEstimatorMode(requestedMode_.load())) {
    return 0;
  }
  DeleteEstimatorThread();
  CopyToActiveTable(tables_.startingValues);
  StartThread(
      estimatorThread_, [this] { return bayes_.RunBayesEstimation(); },
      platform::ThreadPriority::kNormal);
  if (ShowStatus(PromptId::kBayesMethodEnabled, kBayesStatus) == prompt_result::kStopped) {
    return kAborted;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%d\n", GetRelativeTime());
  WritePkReportLine(std::string(kBayesReportLine) + time);
  ReplaceInductionPhase(0);
  PostViewCode(kViewRefreshAll);
  return 0;
}

int CPeloranDoc::RunHillCalculation() {
  if (ShowStatus(PromptId::kHillPleaseWait, kPleaseWaitStatus) == prompt_result::kStopped) {
    return kAborted;
  }
  CHillEstimator estimator(*this, *this, hillSamples_, services_.optimiserLock,
                           services_.baselineMemory);
  std::int32_t resultMask = GetClosedLoopVariableMask();
  // The estimator writes the model's report itself: it is the only writer while it runs (the
  // start time was written before, and the Bayes estimator shares this thread's slot).
  const int estimated =
      estimator.EstimateHillCurves(model_, tables_.estimated, estimationMask_.load(), resultMask);
  std::atomic_ref<std::int32_t>(tables_.variableMask).store(resultMask);
  if (estimated == CHillEstimator::kAborted) {
    return kAborted;
  }
  return AdvanceInduction();
}

int CPeloranDoc::FinishHillCalculation() {
  const std::int32_t mask = GetClosedLoopVariableMask();
  std::uint16_t shown = 0;
  if (mask == 0) {
    ClearStateBits(system_mode::kClosedLoopCapable);
    shown = ShowStatus(PromptId::kClosedLoopInsufficient, kInsufficientStatus);
  } else {
    shown = ShowStatus(PromptId::kDefaultMethodEnabled, kDefaultMethodStatus);
  }
  if (shown == prompt_result::kStopped) {
    return kAborted;
  }
  CopyToActiveTable(tables_.estimated);
  if ((mask & closed_loop::MaskBit(closed_loop::kBis)) != 0) {
    bisHistory_.Add(0, GetActiveHillRow(closed_loop::kBis));
  }
  if ((mask & closed_loop::MaskBit(closed_loop::kNibp)) != 0) {
    nibpHistory_.Add(0, GetActiveHillRow(closed_loop::kNibp));
  }
  WriteClosedLoopPossible(mask);
  ReplaceInductionPhase(0);
  PostViewCode(kViewRefreshAll);
  return 0;
}

// The report lines that say which variables closed loop may use, and the entry range of each
// usable variable's target: from the lowest effect its curve offers to its baseline.
void CPeloranDoc::WriteClosedLoopPossible(std::int32_t mask) {
  const std::int32_t now = GetRelativeTime();
  char text[64];
  std::snprintf(text, sizeof text, "\n%d,CLVarsPossible, %X\n", now, static_cast<unsigned>(mask));
  WritePkReportLine(text);
  std::snprintf(text, sizeof text, "%d,CL possible for ...", now);
  std::string line = text;
  for (const SteerableName& variable : kSteerableNames) {
    if ((mask & closed_loop::MaskBit(variable.row)) == 0) {
      continue;
    }
    line += variable.name;
    const HillParameters curve = GetActiveHillRow(variable.row);
    const auto index = static_cast<std::size_t>(variable.row);
    entryMinimum_[index].store(curve[HillParameters::kE0] -
                               kLowestEffectShare * curve[HillParameters::kEmax]);
    entryMaximum_[index].store(curve[HillParameters::kE0]);
  }
  WritePkReportLine(line + "\n");
}

std::uint16_t CPeloranDoc::ShowInductionMessage() {
  PromptId id = PromptId::kClosedLoopInsufficient;
  std::string_view text = kInsufficientStatus;
  switch (GetSystemMode() & system_mode::kInductionPhase) {
    case system_mode::kInductionRise:
      id = PromptId::kInductionRise;
      text = kRiseStatus;
      break;
    case system_mode::kInductionMaintaining:
      id = PromptId::kInductionMaintaining;
      text = kMaintainingStatus;
      break;
    case system_mode::kInductionCalculating:
      id = PromptId::kInductionCalculating;
      text = kCalculatingStatus;
      break;
    default:
      if (IsBayesOn()) {
        id = PromptId::kBayesCalculating;
        text = kBayesMessage;
      } else if (GetClosedLoopVariableMask() != 0) {
        id = PromptId::kParametersCalculated;
        text = kCalculatedMessage;
      }
      break;
  }
  return ShowStatus(id, text) == prompt_result::kStopped ? prompt_result::kStopped
                                                         : prompt_result::kShown;
}

// A status text: no buttons, dropped when another prompt holds the channel for 150 ms.
std::uint16_t CPeloranDoc::ShowStatus(PromptId id, std::string_view text) {
  return SetUserString(id, text, prompt_type::kInformationLine, false, false);
}

void CPeloranDoc::ReplaceInductionPhase(std::uint32_t phase) {
  std::uint32_t word = systemMode_.load();
  const std::uint32_t bits = phase & system_mode::kInductionPhase;
  while (!systemMode_.compare_exchange_weak(word, (word & ~system_mode::kInductionPhase) | bits)) {
  }
}

void CPeloranDoc::CopyToActiveTable(const HillTable& from) {
  std::lock_guard lock(hillMutex_);
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    const auto r = static_cast<std::size_t>(row);
    for (int column = HillParameters::kC0; column <= HillParameters::kE0; ++column) {
      tables_.active[r][column] = from[r][column];
    }
  }
}

// A new estimator thread is started only once the previous one has gone; the estimators end on
// their own once their work is done or the session stops.
void CPeloranDoc::DeleteEstimatorThread() {
  std::unique_ptr<platform::WorkerThread> previous;
  {
    std::lock_guard lock(threadMutex_);
    previous = std::move(estimatorThread_);
  }
  previous.reset();
}

// Only while no worker thread runs.
void CPeloranDoc::ResetClosedLoopStartup() {
  lastRiseTime_.store(0);
  bisHistory_.Clear();
  nibpHistory_.Clear();
  bayes_.ResetUpdateTimes(GetRelativeTime());
  for (std::size_t i = 0; i < kClosedLoopTableSize; ++i) {
    entryMinimum_[i].store(0.0f);
    entryMaximum_[i].store(kDefaultClosedLoopTarget);
  }
  modelAgeIndex_ = 0;
  estimatorCpuTime100ns_ = 0;
  calculationEffort_.store(0);
  std::lock_guard lock(textMutex_);
  modelAgeCaption_.clear();
  modelAgeText_.clear();
}
