#include "cli/closed_loop_answers.h"

#include <array>
#include <cstdio>

namespace cli {

namespace {

// In the order of ClosedLoopRequest::weights: NIBP, BIS, SEF, MEF, EMG.
constexpr std::array<PromptId, ClosedLoopRequest::kWeightCount> kWeightPrompts = {
    PromptId::kNibpWeight, PromptId::kBisWeight, PromptId::kSefWeight, PromptId::kMefWeight,
    PromptId::kEmgWeight};

ClosedLoopAnswers::Answer ValueAnswer(double value) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", value);
  return {ClosedLoopAnswers::Press::kValue, value, shown};
}

ClosedLoopAnswers::Answer ButtonAnswer(bool first, std::string_view shown) {
  return {first ? ClosedLoopAnswers::Press::kButton1 : ClosedLoopAnswers::Press::kButton2, 0,
          std::string(shown)};
}

}  // namespace

ClosedLoopAnswers::ClosedLoopAnswers(const ClosedLoopRequest& request) : request_(request) {}

std::optional<ClosedLoopAnswers::Answer> ClosedLoopAnswers::Find(PromptId id) const {
  switch (id) {
    case PromptId::kSkipBpCountdown:
      return ButtonAnswer(true, "Skip");
    case PromptId::kLowestTarget:
    case PromptId::kNoConvergence:
      return ButtonAnswer(true, "Ok");
    default:
      return FindSwitchOnAnswer(id);
  }
}

std::optional<ClosedLoopAnswers::Answer> ClosedLoopAnswers::FindSwitchOnAnswer(PromptId id) const {
  for (std::size_t i = 0; i < kWeightPrompts.size(); ++i) {
    if (id == kWeightPrompts[i]) {
      return ValueAnswer(request_.weights[i]);
    }
  }
  switch (id) {
    // Asked again, the same weights would meet the same refusal.
    case PromptId::kNoWeight:
      return Answer{Press::kGiveUp, 0,
                    "the weights of the variables closed loop can steer on are all 0"};
    case PromptId::kDifferentialFactor:
      return request_.differentialFactor ? ValueAnswer(*request_.differentialFactor)
                                         : ButtonAnswer(true, "Ok");
    case PromptId::kFastOrSlowController:
      return ButtonAnswer(request_.fastController, request_.fastController ? "fast" : "slow");
    case PromptId::kPlasmaOrEffectTarget:
      return ButtonAnswer(request_.plasmaTarget, request_.plasmaTarget ? "plasma" : "effect site");
    default:
      return std::nullopt;
  }
}

}  // namespace cli
