// Where the closed-loop start-up, the controller and the estimators join the session. Until
// they are part of the session these steps do nothing: a session configured in closed-loop
// mode runs its induction and its controller once they are added here, and until then switching
// closed loop on finds no variable with a usable Hill curve.
#include "session/peloran_doc.h"

namespace {

constexpr std::uint16_t kNoVariableAvailable = 0xFFFF;

}  // namespace

int CPeloranDoc::AdvanceInduction() {
  return 0;
}

std::uint16_t CPeloranDoc::ShowInductionMessage() {
  return prompt_result::kShown;
}

std::uint16_t CPeloranDoc::ClosedLoopSwitchOnPrompts() {
  return kNoVariableAvailable;
}

int CPeloranDoc::RunClosedLoopController(std::int32_t) {
  return 0;
}

void CPeloranDoc::AddTrackHillHistory() {}

// Runs only while the Bayes estimator's thread exists; there is none yet.
void CPeloranDoc::UpdateModelAge() {
  if (!IsThreadRunning(estimatorThread_)) {
    return;
  }
  ui_.UpdateViews(kHintModelAge);
}
