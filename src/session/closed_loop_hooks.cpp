// Where the controller, the replayed Hill curves and the model-age display join the session.
#include <cstdio>

#include "session/peloran_doc.h"

namespace {

constexpr std::int32_t kSecondsLimit = 300;
constexpr std::int32_t kMinutesLimit = 300;
constexpr std::int32_t kSecondsPerMinute = 60;
constexpr std::int32_t kSecondsPerHour = 3600;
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

// A replayed default-method session: the curves of its report, from the session's start.
void CPeloranDoc::AddTrackHillHistory() {
  const std::int32_t mask = GetClosedLoopVariableMask();
  if ((mask & closed_loop::MaskBit(closed_loop::kBis)) != 0) {
    bisHistory_.Add(0, GetActiveHillRow(closed_loop::kBis));
  }
  if ((mask & closed_loop::MaskBit(closed_loop::kNibp)) != 0) {
    nibpHistory_.Add(0, GetActiveHillRow(closed_loop::kNibp));
  }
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
