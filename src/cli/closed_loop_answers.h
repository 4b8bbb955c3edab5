// ClosedLoopAnswers: the answers of a headless closed-loop session (a rehearsal on the simulated
// patient, or a Real session) to the questions of the session view during the induction and the
// switch-on: the weight asked for each variable, the differential factor, fast or slow
// controller, plasma or effect-site target, Skip for the blood pressure (the simulated patient
// gives none, and a Real session's induction does not wait minutes for two NIBP cycles), and Ok
// for the lowest targets the Hill calculation proposes.
//
// Threads: a plain value once built; Find may be called from any thread.
#pragma once

#include <optional>
#include <string>

#include "cli/closed_loop_request.h"
#include "platform/prompt_codes.h"

namespace cli {

class ClosedLoopAnswers {
 public:
  enum class Press { kButton1, kButton2, kValue, kGiveUp };
  struct Answer {
    Press press = Press::kButton1;
    double value = 0;
    std::string shown;  // what the console prints as the answer
  };

  explicit ClosedLoopAnswers(const ClosedLoopRequest& request);

  // The answer to prompt `id`; nothing when it is none of these questions.
  std::optional<Answer> Find(PromptId id) const;

 private:
  std::optional<Answer> FindSwitchOnAnswer(PromptId id) const;

  const ClosedLoopRequest request_;
};

}  // namespace cli
