// The questions asked when the anaesthetist engages closed loop: a weight for every variable
// with a usable Hill curve, the differential factor, fast or slow controller, plasma or
// effect-site target. Run on the closed-loop toggle thread.
#include "pk/closed_loop_variables.h"
#include "platform/prompt_codes.h"
#include "platform/result_codes.h"
#include "session/closed_loop_startup.h"
#include "session/prompt_service.h"
#include "session/yes_no_question.h"

namespace {

constexpr double kLowestEntry = 0.0;
constexpr double kHighestEntry = 100.0;
constexpr std::uint16_t kNoVariableAvailable = 0xFFFF;

struct WeightQuestion {
  int row;
  PromptId id;
  std::string_view text;
};
// In mask-bit order: NIBP, BIS, SEF, MEF, EMG.
constexpr WeightQuestion kWeightQuestions[] = {
    {closed_loop::kNibp, PromptId::kNibpWeight, "Enter NIBP weight (0.0-100.0)"},
    {closed_loop::kBis, PromptId::kBisWeight, "Enter BIS weight (0.0-100.0)"},
    {closed_loop::kSef, PromptId::kSefWeight, "Enter SEF weight (0.0-100.0)"},
    {closed_loop::kMef, PromptId::kMefWeight, "Enter MEF weight (0.0-100.0)"},
    {closed_loop::kEmg, PromptId::kEmgWeight, "Enter EMG weight (0.0-100.0)"},
};

constexpr std::string_view kNoWeightText = "Error. At least one weight has to differ 0.";
constexpr std::string_view kDifferentialText =
    "enter new differential factor value or press enter.";
constexpr std::string_view kControllerText = "Fast(Y) or slow(N) acting controller?";
constexpr std::string_view kTargetKindText = "Target plasma (Y) or EffectSite (N) in closedloop?";

}  // namespace

std::uint16_t CClosedLoopStartup::ClosedLoopSwitchOnPrompts() {
  const std::int32_t mask = host_.GetClosedLoopVariableMask();
  if (mask == 0) {
    return kNoVariableAvailable;
  }
  float total = 0.0f;
  while (true) {
    if (AskWeights(mask, total) == prompt_result::kStopped) {
      return prompt_result::kStopped;
    }
    if (total != 0.0f) {
      break;
    }
    if (host_.SetUserString(PromptId::kNoWeight, kNoWeightText, prompt_type::kPromptOk, true,
                            true) == prompt_result::kStopped) {
      return prompt_result::kStopped;
    }
    host_.ReleaseUserString();
  }
  for (std::atomic<float>& weight : weights_) {
    weight.store(weight.load() / total);
  }
  weights_[0].store(total);
  if (AskDifferentialFactor() == prompt_result::kStopped) {
    return prompt_result::kStopped;
  }
  bool fast = false;
  if (prompt_questions::AskYesNo(host_, PromptId::kFastOrSlowController, kControllerText, fast) ==
      prompt_result::kStopped) {
    return prompt_result::kStopped;
  }
  controllerType_.store(fast ? 1 : 0);
  bool plasma = true;
  if (prompt_questions::AskYesNo(host_, PromptId::kPlasmaOrEffectTarget, kTargetKindText, plasma) ==
      prompt_result::kStopped) {
    return prompt_result::kStopped;
  }
  targetKind_.store(plasma ? 1 : 0);
  return 0;
}

// Each proposal is the weight entered last time: the normalised weight times the last total.
std::uint16_t CClosedLoopStartup::AskWeights(std::int32_t mask, float& total) {
  total = 0.0f;
  for (const WeightQuestion& question : kWeightQuestions) {
    if ((mask & closed_loop::MaskBit(question.row)) == 0) {
      continue;
    }
    std::atomic<float>& weight = weights_[static_cast<std::size_t>(question.row)];
    const double proposed = static_cast<double>(weights_[0].load() * weight.load());
    if (host_.SetUserString(question.id, question.text, prompt_type::kValueEntry, true, true,
                            kLowestEntry, kHighestEntry, proposed) == prompt_result::kStopped) {
      return prompt_result::kStopped;
    }
    const auto entered = static_cast<float>(host_.GetEnteredValue());
    weight.store(entered);
    total += entered;
    host_.ReleaseUserString();
  }
  return prompt_result::kShown;
}

std::uint16_t CClosedLoopStartup::AskDifferentialFactor() {
  if (host_.SetUserString(PromptId::kDifferentialFactor, kDifferentialText,
                          prompt_type::kValueEntry, true, true, kLowestEntry, kHighestEntry,
                          static_cast<double>(differentialFactor_.load())) ==
      prompt_result::kStopped) {
    return prompt_result::kStopped;
  }
  differentialFactor_.store(static_cast<float>(host_.GetEnteredValue()));
  host_.ReleaseUserString();
  return prompt_result::kShown;
}
