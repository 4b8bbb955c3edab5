#include "cli/pump_dialog_answers.h"

#include <cstdio>
#include <string>

namespace cli {

using Press = ClosedLoopAnswers::Press;

PumpDialogAnswers::PumpDialogAnswers(const PumpDialogRequest& request) : request_(request) {}

std::optional<PumpDialogAnswers::Answer> PumpDialogAnswers::Find(PromptId id) const {
  switch (id) {
    case PromptId::kPurgeQuestion:
      return Answer{
          {request_.purge ? Press::kButton1 : Press::kButton2, 0, request_.purge ? "yes" : "no"},
          0};
    case PromptId::kPurging:
      return Answer{{Press::kButton1, 0, "Stop after " + std::to_string(kPurgeMs / 1000) + " s"},
                    kPurgeMs};
    case PromptId::kSyringeVolume: {
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", request_.syringeVolumeMl);
      return Answer{{Press::kValue, request_.syringeVolumeMl, shown}, 0};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace cli
