// Where the controller, the closed-loop start-up, the Hill tables and the model-age display
// join the session.
#include <atomic>
#include <cstdio>

#include "closedloop/hill_estimator.h"
#include "session/peloran_doc.h"

namespace {

constexpr std::int32_t kSecondsLimit = 300;
constexpr std::int32_t kMinutesLimit = 300;
constexpr std::int32_t kSecondsPerMinute = 60;
constexpr std::int32_t kSecondsPerHour = 3600;
// Rows of the Hill tables that become active.
constexpr int kFirstRow = 1;
constexpr int kLastRow = 11;
// The estimator's processor time is counted in 100 ns; the effort is shown in 10 ms.
constexpr std::uint64_t kEffortUnit100ns = 100000;
// The variables the model-age display rotates through (indices 0..9).
constexpr int kModelAgeVariables = 10;

std::string ModelAge(std::int32_t age_s) {
  char text[48];
  if (age_s < kSecondsLimit) {
    std::snprintf(text, sizeof text, "%ld seconds.", static_cast<long>(age_s));
  } else if (age_s < kMinutesLimit * kSecondsPerMinute) {
    std::snprintf(text, sizeof text, "%ld minutes.", static_cast<long>(age_s / kSecondsPerMinute));
  } else {
    std::snprintf(text, sizeof text, "%ld hours.", static_cast<long>(age_s / kSecondsPerHour));
  }
  return text;
}

}  // namespace

// The main loop runs only in Real and Simulation sessions; the controller's first step is the
// concentration rise of the induction. An open-loop session has nothing for the controller to
// do, and is spared its pause.
int CPeloranDoc::RunClosedLoopController(std::int32_t now) {
  if ((GetSystemMode() & (system_mode::kClosedLoopCapable | system_mode::kClosedLoopOn)) == 0) {
    return 0;
  }
  return controller_.Step(now);
}

// The next variable of the estimation mask from the rotating index on, or -1 when the mask
// names none.
std::int32_t CPeloranDoc::ModelAgeRow() {
  const std::int32_t mask = estimationMask_.load();
  for (int step = 0; step < kModelAgeVariables; ++step) {
    const int index = (modelAgeIndex_ + step) % kModelAgeVariables;
    if ((mask & closed_loop::MaskBit(index)) != 0) {
      return index;
    }
  }
  return -1;
}

// User-interface thread, only while the Bayes estimator's thread exists.
void CPeloranDoc::UpdateModelAge() {
  std::uint64_t cpuTime100ns = 0;
  {
    std::lock_guard lock(threadMutex_);
    if (!estimatorThread_) {
      return;
    }
    cpuTime100ns = estimatorThread_->CpuTime100ns();
  }
  const std::int32_t row = ModelAgeRow();
  if (row >= 0) {
    const std::int32_t age_s = GetRelativeTime() - bayes_.GetUpdateTime(row);
    std::lock_guard lock(textMutex_);
    modelAgeCaption_ =
        std::string(closed_loop::kVariables[static_cast<std::size_t>(row)].name) + "model age:";
    modelAgeText_ = ModelAge(age_s);
    modelAgeIndex_ = (row + 1) % kModelAgeVariables;
  }
  const std::uint64_t spent =
      cpuTime100ns >= estimatorCpuTime100ns_ ? cpuTime100ns - estimatorCpuTime100ns_ : 0;
  estimatorCpuTime100ns_ = cpuTime100ns;
  calculationEffort_.store(spent / kEffortUnit100ns);
  ui_.UpdateViews(kHintModelAge);
}

std::string CPeloranDoc::GetModelAgeCaption() const {
  std::lock_guard lock(textMutex_);
  return modelAgeCaption_;
}

std::string CPeloranDoc::GetModelAgeText() const {
  std::lock_guard lock(textMutex_);
  return modelAgeText_;
}

void CPeloranDoc::ReplaceInductionPhase(std::uint32_t phase) {
  std::uint32_t word = systemMode_.load();
  const std::uint32_t bits = phase & system_mode::kInductionPhase;
  while (!systemMode_.compare_exchange_weak(word, (word & ~system_mode::kInductionPhase) | bits)) {
  }
}

void CPeloranDoc::ActivateHillTable(HillTableSource source) {
  const HillTable& from =
      source == HillTableSource::kEstimated ? tables_.estimated : tables_.startingValues;
  std::lock_guard lock(hillMutex_);
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    const auto r = static_cast<std::size_t>(row);
    for (int column = HillParameters::kC0; column <= HillParameters::kE0; ++column) {
      tables_.active[r][column] = from[r][column];
    }
  }
}

// StartThread lets the previous estimator thread end before it starts the next: the estimators
// end on their own once their work is done or the session stops.
void CPeloranDoc::StartEstimatorThread(std::function<int()> procedure) {
  StartThread(estimatorThread_, std::move(procedure), platform::ThreadPriority::kNormal);
}

// The estimator writes the model's report itself: it is the only writer while it runs (the
// start time was written before, and the Bayes estimator shares this thread's slot).
int CPeloranDoc::EstimateHillCurves() {
  // The session's own prompts: the document is its drivers' PromptHost as well.
  CHillEstimator estimator(static_cast<SessionInterface&>(*this), *this, hillSamples_,
                           services_.optimiserLock, services_.baselineMemory);
  std::int32_t resultMask = GetClosedLoopVariableMask();
  const int estimated =
      estimator.EstimateHillCurves(model_, tables_.estimated, estimationMask_.load(), resultMask);
  std::atomic_ref<std::int32_t>(tables_.variableMask).store(resultMask);
  return estimated == CHillEstimator::kAborted ? kAborted : 0;
}

// Only while no worker thread runs.
void CPeloranDoc::ResetClosedLoopStartup() {
  startup_.Reset();
  bisHistory_.Clear();
  nibpHistory_.Clear();
  bayes_.ResetUpdateTimes(GetRelativeTime());
  modelAgeIndex_ = 0;
  estimatorCpuTime100ns_ = 0;
  calculationEffort_.store(0);
  std::lock_guard lock(textMutex_);
  modelAgeCaption_.clear();
  modelAgeText_.clear();
}
