#include "cli/closed_loop_answers.h"

#include <array>
#include <cstdio>

namespace cli {

namespace {

constexpr std::array<std::string_view, ClosedLoopRequest::kWeightCount> kWeightTexts = {
    "Enter NIBP weight (0.0-100.0)", "Enter BIS weight (0.0-100.0)", "Enter SEF weight (0.0-100.0)",
    "Enter MEF weight (0.0-100.0)", "Enter EMG weight (0.0-100.0)"};
constexpr std::string_view kNoWeightText = "Error. At least one weight has to differ 0.";
constexpr std::string_view kDifferentialText =
    "enter new differential factor value or press enter.";
constexpr std::string_view kControllerText = "Fast(Y) or slow(N) acting controller?";
constexpr std::string_view kTargetKindText = "Target plasma (Y) or EffectSite (N) in closedloop?";
constexpr std::string_view kSkipPiece = "Press SKIP to skip BP";
constexpr std::string_view kLowestTargetPiece = "Lowest target for";
constexpr std::string_view kNoConvergencePiece = "gives no convergention";

bool Contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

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

std::optional<ClosedLoopAnswers::Answer> ClosedLoopAnswers::Find(std::string_view text) const {
  if (Contains(text, kSkipPiece)) {
    return ButtonAnswer(true, "Skip");
  }
  if (Contains(text, kLowestTargetPiece) || Contains(text, kNoConvergencePiece)) {
    return ButtonAnswer(true, "Ok");
  }
  return FindSwitchOnAnswer(text);
}

std::optional<ClosedLoopAnswers::Answer> ClosedLoopAnswers::FindSwitchOnAnswer(
    std::string_view text) const {
  for (std::size_t i = 0; i < kWeightTexts.size(); ++i) {
    if (Contains(text, kWeightTexts[i])) {
      return ValueAnswer(request_.weights[i]);
    }
  }
  // Asked again, the same weights would meet the same refusal.
  if (Contains(text, kNoWeightText)) {
    return Answer{Press::kGiveUp, 0,
                  "the weights of the variables closed loop can steer on are all 0"};
  }
  if (Contains(text, kDifferentialText)) {
    return request_.differentialFactor ? ValueAnswer(*request_.differentialFactor)
                                       : ButtonAnswer(true, "Ok");
  }
  if (Contains(text, kControllerText)) {
    return ButtonAnswer(request_.fastController, request_.fastController ? "fast" : "slow");
  }
  if (Contains(text, kTargetKindText)) {
    return ButtonAnswer(request_.plasmaTarget, request_.plasmaTarget ? "plasma" : "effect site");
  }
  return std::nullopt;
}

}  // namespace cli
