// PumpDialogAnswers: the answers of a headless Real session to the questions its pump asks
// while it is set up and at a syringe change: whether to purge the line (and, when it purges,
// Stop after kPurgeMs), and the volume in the syringe. The warnings and the instructions with
// an Ok button only are left to the console's policy (--yes accepts them).
//
// Threads: a plain value once built; Find may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/closed_loop_answers.h"
#include "cli/session_request.h"
#include "platform/prompt_codes.h"

namespace cli {

class PumpDialogAnswers {
 public:
  // How long a purge runs before Stop is pressed.
  static constexpr std::uint32_t kPurgeMs = 10000;

  struct Answer {
    // What is pressed and printed, as for the closed-loop questions.
    ClosedLoopAnswers::Answer press;
    // Pressed this long after the question appeared (0: at once).
    std::uint32_t delayMs = 0;
  };

  explicit PumpDialogAnswers(const PumpDialogRequest& request);

  // The answer to prompt `id`; nothing when it is none of these questions.
  std::optional<Answer> Find(PromptId id) const;

 private:
  const PumpDialogRequest request_;
};

}  // namespace cli
