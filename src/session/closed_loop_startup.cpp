#include "session/closed_loop_startup.h"

#include <cstdio>
#include <string>

#include "pk/closed_loop_variables.h"
#include "platform/prompt_codes.h"
#include "platform/result_codes.h"
#include "platform/system_mode.h"
#include "platform/view_codes.h"
#include "session/prompt_service.h"

namespace {

constexpr std::int16_t kDefaultBisValues = 10;
constexpr std::int16_t kDefaultBpValues = 2;
constexpr std::int16_t kBayesBisValues = 1;
constexpr std::int16_t kBayesBpValues = 1;
constexpr std::uint32_t kCountdownPollMs = 10;

// The lowest effect a fitted curve offers as target: 95 % of its maximum effect.
constexpr float kLowestEffectShare = 0.95f;

constexpr std::string_view kSkipSuffix = " Press SKIP to skip BP";
constexpr std::string_view kBayesStatus =
    "Using Bayes method. Parameters calculated. Closed-loop enabled. ";
constexpr std::string_view kBayesReportLine =
    "Using Bayes method. Parameters calculated continuously. \n";
// The status text of each phase of the induction.
struct PhaseMessage {
  std::uint32_t phase;
  PromptId id;
  std::string_view text;
};
constexpr PhaseMessage kPhaseMessages[] = {
    {system_mode::kInductionRise, PromptId::kInductionRise,
     "Conc. rise 0.5ug/ml/50s to reach BIS target. THIS IS NO CLOSED-LOOP! WATCH YOUR PATIENT!."},
    {system_mode::kInductionMaintaining, PromptId::kInductionMaintaining,
     "Maintaining set concentration. THIS IS NO CLOSED-LOOP! WATCH YOUR PATIENT!."},
    {system_mode::kInductionCalculating, PromptId::kInductionCalculating,
     "Calculating Hill curves. THIS IS NO CLOSED-LOOP! WATCH YOUR PATIENT!."},
};
constexpr const PhaseMessage& kMaintainingMessage = kPhaseMessages[1];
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

int CClosedLoopStartup::StepInduction() {
  const std::uint32_t word = host_.GetSystemMode();
  const std::uint32_t phase = word & system_mode::kInductionPhase;
  if ((word & system_mode::kClosedLoopCapable) == 0 ||
      (phase != system_mode::kInductionRise && phase != system_mode::kInductionMaintaining)) {
    return 0;
  }
  return AdvanceInduction();
}

int CClosedLoopStartup::AdvanceInduction() {
  switch (host_.GetSystemMode() & system_mode::kInductionPhase) {
    case system_mode::kInductionRise:
      if (ShowStatus(kMaintainingMessage.id, kMaintainingMessage.text) == prompt_result::kStopped) {
        return kAborted;
      }
      host_.ReplaceInductionPhase(system_mode::kInductionMaintaining);
      return 0;
    case system_mode::kInductionMaintaining:
      host_.ReplaceInductionPhase(system_mode::kInductionCalculating);
      host_.StartEstimatorThread([this] { return RunHillCalculation(); });
      return 0;
    case system_mode::kInductionCalculating:
      return FinishHillCalculation();
    default:
      break;
  }
  if (host_.IsBayesOn()) {
    return StartBayesMethod();
  }
  const int waited = WaitForInductionSamples(kDefaultBisValues, kDefaultBpValues);
  if (waited != 0) {
    return waited;
  }
  host_.ReplaceInductionPhase(system_mode::kInductionRise);
  return 0;
}

// The baseline: the countdowns fall with each EEG and anaesthesia-monitor sample; the Skip
// button gives up on the blood pressure. A Calculation session has its samples in the record.
int CClosedLoopStartup::WaitForInductionSamples(std::int16_t bisValues, std::int16_t bpValues) {
  bisCountdown_.store(bisValues);
  bpCountdown_.store(bpValues);
  if (host_.GetRequestedMode() == system_mode::kCalculation) {
    return 0;
  }
  int shownSum = bisValues + bpValues;
  if (host_.SetUserString(PromptId::kSkipBpCountdown, CountdownText(bisValues, bpValues),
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
        host_.ReleaseUserString();
        holdsChannel = false;
      }
      std::uint16_t shown = 0;
      if (bp != 0) {
        shown = host_.SetUserString(PromptId::kSkipBpCountdown, CountdownText(bis, bp),
                                    prompt_type::kPromptSkip, true, false);
        holdsChannel = shown == prompt_result::kShown;
      } else {
        shown = ShowStatus(PromptId::kInductionCountdown, CountdownText(bis, bp));
      }
      if (shown == prompt_result::kStopped) {
        return kAborted;
      }
    }
    if (holdsChannel && host_.GetButton1Code() == prompt_button::kPressed) {
      bpCountdown_.store(0);
    }
    host_.GetClock().SleepMs(kCountdownPollMs);
    if (!host_.IsRunning()) {
      if (holdsChannel) {
        host_.ReleaseUserString();
      }
      return kAborted;
    }
  }
  if (holdsChannel) {
    host_.ReleaseUserString();
  }
  return 0;
}

int CClosedLoopStartup::StartBayesMethod() {
  const int waited = WaitForInductionSamples(kBayesBisValues, kBayesBpValues);
  if (waited != 0) {
    return waited;
  }
  if (!IsEstimatorMode(host_.GetRequestedMode())) {
    return 0;
  }
  host_.ActivateHillTable(HillTableSource::kStartingValues);
  host_.StartEstimatorThread([this] { return host_.RunBayesEstimation(); });
  if (ShowStatus(PromptId::kBayesMethodEnabled, kBayesStatus) == prompt_result::kStopped) {
    return kAborted;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%d\n", host_.GetRelativeTime());
  host_.WritePkReportLine(std::string(kBayesReportLine) + time);
  host_.ReplaceInductionPhase(0);
  host_.PostViewCode(view_code::kRefreshAll);
  return 0;
}

int CClosedLoopStartup::RunHillCalculation() {
  if (ShowStatus(PromptId::kHillPleaseWait, kPleaseWaitStatus) == prompt_result::kStopped) {
    return kAborted;
  }
  if (host_.EstimateHillCurves() == kAborted) {
    return kAborted;
  }
  return AdvanceInduction();
}

int CClosedLoopStartup::FinishHillCalculation() {
  const std::int32_t mask = host_.GetClosedLoopVariableMask();
  std::uint16_t shown = 0;
  if (mask == 0) {
    host_.ClearStateBits(system_mode::kClosedLoopCapable);
    shown = ShowStatus(PromptId::kClosedLoopInsufficient, kInsufficientStatus);
  } else {
    shown = ShowStatus(PromptId::kDefaultMethodEnabled, kDefaultMethodStatus);
  }
  if (shown == prompt_result::kStopped) {
    return kAborted;
  }
  host_.ActivateHillTable(HillTableSource::kEstimated);
  AddActiveRowsToHistories(0);
  WriteClosedLoopPossible(mask);
  host_.ReplaceInductionPhase(0);
  host_.PostViewCode(view_code::kRefreshAll);
  return 0;
}

// The report lines that say which variables closed loop may use, and the entry range of each
// usable variable's target: from the lowest effect its curve offers to its baseline.
void CClosedLoopStartup::WriteClosedLoopPossible(std::int32_t mask) {
  const std::int32_t now = host_.GetRelativeTime();
  char text[64];
  std::snprintf(text, sizeof text, "\n%d,CLVarsPossible, %X\n", now, static_cast<unsigned>(mask));
  host_.WritePkReportLine(text);
  std::snprintf(text, sizeof text, "%d,CL possible for ...", now);
  std::string line = text;
  for (const SteerableName& variable : kSteerableNames) {
    if ((mask & closed_loop::MaskBit(variable.row)) == 0) {
      continue;
    }
    line += variable.name;
    const HillParameters curve = host_.GetActiveHillRow(variable.row);
    const auto index = static_cast<std::size_t>(variable.row);
    entryMinimum_[index].store(curve[HillParameters::kE0] -
                               kLowestEffectShare * curve[HillParameters::kEmax]);
    entryMaximum_[index].store(curve[HillParameters::kE0]);
  }
  host_.WritePkReportLine(line + "\n");
}

std::uint16_t CClosedLoopStartup::ShowInductionMessage() {
  const std::uint32_t phase = host_.GetSystemMode() & system_mode::kInductionPhase;
  PromptId id = PromptId::kClosedLoopInsufficient;
  std::string_view text = kInsufficientStatus;
  if (phase == 0 && host_.IsBayesOn()) {
    id = PromptId::kBayesCalculating;
    text = kBayesMessage;
  } else if (phase == 0 && host_.GetClosedLoopVariableMask() != 0) {
    id = PromptId::kParametersCalculated;
    text = kCalculatedMessage;
  }
  for (const PhaseMessage& message : kPhaseMessages) {
    if (message.phase == phase) {
      id = message.id;
      text = message.text;
    }
  }
  return ShowStatus(id, text) == prompt_result::kStopped ? prompt_result::kStopped
                                                         : prompt_result::kShown;
}

// A status text: no buttons, dropped when another prompt holds the channel for 150 ms.
std::uint16_t CClosedLoopStartup::ShowStatus(PromptId id, std::string_view text) {
  return host_.SetUserString(id, text, prompt_type::kInformationLine, false, false);
}

void CClosedLoopStartup::AddActiveRowsToHistories(std::int32_t time) {
  const std::int32_t mask = host_.GetClosedLoopVariableMask();
  if ((mask & closed_loop::MaskBit(closed_loop::kBis)) != 0) {
    host_.GetBisParameterHistory().Add(time, host_.GetActiveHillRow(closed_loop::kBis));
  }
  if ((mask & closed_loop::MaskBit(closed_loop::kNibp)) != 0) {
    host_.GetNibpParameterHistory().Add(time, host_.GetActiveHillRow(closed_loop::kNibp));
  }
}

void CClosedLoopStartup::CountDown(std::atomic<std::int16_t>& countdown) {
  std::int16_t left = countdown.load();
  while (left > 0 && !countdown.compare_exchange_weak(left, static_cast<std::int16_t>(left - 1))) {
  }
}

std::pair<float, float> CClosedLoopStartup::GetTargetEntryRange(std::size_t index) const {
  if (index >= kTableSize) {
    return {0.0f, 0.0f};
  }
  return {entryMinimum_[index].load(), entryMaximum_[index].load()};
}

// Only while no worker thread runs.
void CClosedLoopStartup::Reset() {
  bisCountdown_.store(0);
  bpCountdown_.store(0);
  lastRiseTime_.store(0);
  for (std::size_t i = 0; i < kTableSize; ++i) {
    entryMinimum_[i].store(0.0f);
    entryMaximum_[i].store(kDefaultEntryMaximum);
    weights_[i].store(0.0f);
  }
  differentialFactor_.store(0.0f);
  controllerType_.store(0);
  targetKind_.store(1);
}
