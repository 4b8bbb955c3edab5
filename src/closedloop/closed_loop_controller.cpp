#include "closedloop/closed_loop_controller.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "closedloop/hill_curve.h"
#include "pk/closed_loop_variables.h"
#include "platform/clock.h"
#include "platform/prompt_codes.h"
#include "platform/result_codes.h"
#include "platform/system_mode.h"

namespace {

// The variables closed loop steers on: mask bit, row of the tables, label of the texts.
struct SteeredVariable {
  std::int32_t maskBit;
  int row;
  std::string_view label;
};

constexpr std::array<SteeredVariable, 5> kSteeredVariables = {{
    {closed_loop::MaskBit(closed_loop::kNibp), closed_loop::kNibp, "NIBP,"},
    {closed_loop::MaskBit(closed_loop::kBis), closed_loop::kBis, "BIS ,"},
    {closed_loop::MaskBit(closed_loop::kSef), closed_loop::kSef, "SEF ,"},
    {closed_loop::MaskBit(closed_loop::kMef), closed_loop::kMef, "MEF ,"},
    {closed_loop::MaskBit(closed_loop::kEmg), closed_loop::kEmg, "EMG ,"},
}};

// The mask bits walked for the "CL" columns, lowest first.
constexpr std::int32_t kFirstMaskBit = 0x001;
constexpr std::int32_t kLastMaskBit = 0x800;

// The fast form never asks for less than this.
constexpr float kLowestFastConcentration = 0.1f;

constexpr std::string_view kLowSqiShown = "Low SQI. No closed-loop possible. Please wait !!";
constexpr std::string_view kLowSqiLogged = "Closedloop not used. Low SQI.\n";
constexpr std::string_view kNoDataShown =
    "No data. No closed-loop possible. Please check your connection !!";
constexpr std::string_view kNoDataLogged = "Closedloop not used. No Data.\n";
constexpr std::string_view kNoVariableShown =
    "No measurement with a usable Hill curve. No closed-loop possible. Please wait !!";
constexpr std::string_view kNoVariableLogged = "Closedloop not used. No usable variable.\n";
constexpr std::string_view kSuppressionShown = "Suppression. No concentration increase.";

template <typename... Values>
std::string Formatted(const char* format, Values... values) {
  std::array<char, 128> buffer{};
  const int length = std::snprintf(buffer.data(), buffer.size(), format, values...);
  if (length < 0) {
    return {};
  }
  if (static_cast<std::size_t>(length) < buffer.size()) {
    return std::string(buffer.data(), static_cast<std::size_t>(length));
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, values...);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

const SteeredVariable* FindSteeredVariable(std::int32_t maskBit) {
  for (const SteeredVariable& variable : kSteeredVariables) {
    if (variable.maskBit == maskBit) {
      return &variable;
    }
  }
  return nullptr;
}

// A curve that can be inverted: finite, with a positive half-effect concentration, steepness
// and maximum effect. Anything else (an estimator that diverged, a table never filled) would
// turn into a meaningless target.
bool IsUsableCurve(const HillParameters& curve) {
  for (const int index :
       {HillParameters::kC0, HillParameters::kGamma, HillParameters::kEmax, HillParameters::kE0}) {
    if (!std::isfinite(curve[index])) {
      return false;
    }
  }
  return curve[HillParameters::kC0] > 0.0f && curve[HillParameters::kGamma] > 0.0f &&
         curve[HillParameters::kEmax] > 0.0f;
}

// A monitor writes 0 when it had no new value and -1 when its value was not valid; neither is
// a measurement.
bool IsMeasurement(float value) {
  return std::isfinite(value) && value > 0.0f;
}

// The newest measurement of a variable and the one before it.
struct Measurements {
  std::optional<float> newest;
  std::optional<float> previous;
};

Measurements NewestMeasurements(const ClosedLoopHost& host, int row) {
  Measurements found;
  host.ForEachSampleValueNewestFirst(row, [&found](float value) {
    if (!IsMeasurement(value)) {
      return true;
    }
    if (!found.newest) {
      found.newest = value;
      return true;
    }
    found.previous = value;
    return false;
  });
  return found;
}

bool IsClosedLoopRunMode(std::uint32_t mode) {
  const std::uint32_t runMode = system_mode::RunMode(mode);
  return runMode == system_mode::kReal || runMode == system_mode::kSimulation;
}

bool IsSteeringTarget(std::uint32_t mode) {
  const std::uint32_t targetMode = system_mode::TargetMode(mode);
  return targetMode == system_mode::kPlasmaSteering ||
         targetMode == system_mode::kEffectSiteSteering;
}

}  // namespace

// What the selected variables add up to in one second.
struct CClosedLoopController::Combination {
  float weightedSum = 0.0f;
  float weightSum = 0.0f;
  bool anyLeftOut = false;
  std::string logText;
  std::string shownText = "CLCalc: ";
};

int CClosedLoopController::Step(std::int32_t now) {
  host_.GetClock().SleepMs(kStepSleepMs);
  const std::uint32_t mode = host_.GetSystemMode();
  if (!IsClosedLoopRunMode(mode)) {
    return kDone;
  }
  const EegReading eeg = host_.ReadEegMonitor();
  RiseDuringInduction(now, mode, eeg.bis);
  if ((mode & system_mode::kClosedLoopOn) == 0) {
    return kDone;
  }
  if ((mode & system_mode::kClosedLoopCapable) == 0) {
    host_.SetTargetConcentration(0.0f);
    return kDone;
  }
  if (!eeg.sqiOk) {
    return RefuseWithoutSignal(eeg);
  }
  return ControlOneSecond(now, eeg.suppressionRatio_percent);
}

void CClosedLoopController::RiseDuringInduction(std::int32_t now, std::uint32_t mode, float bis) {
  if ((mode & system_mode::kInductionPhase) != system_mode::kInductionRise) {
    return;
  }
  const std::int64_t due = static_cast<std::int64_t>(host_.GetLastRiseTime()) + kRiseInterval_s;
  if (now < due) {
    return;
  }
  const float bisTarget = host_.GetClosedLoopTarget(closed_loop::kBis);
  const float target = host_.GetTargetConcentration();
  if (bis > bisTarget && IsSteeringTarget(mode) && std::isfinite(target)) {
    float raised = target + kRiseStep;
    const float maximum = host_.GetMaxConcentration();
    if (std::isfinite(maximum) && maximum > 0.0f) {
      raised = std::min(raised, maximum);
    }
    if (raised > target) {
      host_.SetTargetConcentration(raised);
      host_.RequestRecalculation();
    }
  }
  host_.SetLastRiseTime(now);
}

// Without a valid EEG signal neither BIS nor the suppression ratio can be trusted, whatever
// the monitor: the controller waits and says why.
int CClosedLoopController::RefuseWithoutSignal(const EegReading& eeg) {
  if (eeg.dataValid) {
    return Refuse(PromptId::kClosedLoopLowSignalQuality, std::string(kLowSqiShown),
                  std::string(kLowSqiLogged));
  }
  return Refuse(PromptId::kClosedLoopNoData, std::string(kNoDataShown), std::string(kNoDataLogged));
}

int CClosedLoopController::ControlOneSecond(std::int32_t now, float suppressionRatio_percent) {
  const bool fast = host_.GetControllerType() == 1;
  Combination combination;
  for (std::int32_t bit = kFirstMaskBit; bit <= kLastMaskBit; bit <<= 1) {
    AddVariable(bit, fast, combination);
  }
  combination.logText += ",,,,";
  if (!(combination.weightSum > 0.0f)) {
    return Refuse(PromptId::kClosedLoopNoVariable, std::string(kNoVariableShown),
                  std::string(kNoVariableLogged));
  }
  float desired = combination.weightedSum;
  if (combination.anyLeftOut) {
    desired /= combination.weightSum;
  }
  desired = LimitTarget(desired, suppressionRatio_percent);

  std::string clText =
      Formatted("%4.2f,%4.2f,%c,", static_cast<double>(desired),
                static_cast<double>(host_.GetDifferentialFactor()), fast ? 'F' : 'S') +
      combination.logText;
  std::string shown = std::move(combination.shownText);
  PromptId shownId = PromptId::kClosedLoopSteering;
  if (suppressionRatio_percent > kSuppressionLimit_percent) {
    clText += "sup";
    shown = std::string(kSuppressionShown);
    shownId = PromptId::kClosedLoopSuppression;
  }
  clText += "\n";

  if (IsWorthChanging(desired)) {
    host_.SetTargetConcentration(desired);
    host_.RequestRecalculation();
    return Report(shownId, clText, shown);
  }
  if (now >= 0 && now <= kQuietUntil_s) {
    return kDone;
  }
  return Report(shownId, clText, shown);
}

void CClosedLoopController::AddVariable(std::int32_t maskBit, bool fast,
                                        Combination& combination) const {
  const SteeredVariable* variable = FindSteeredVariable(maskBit);
  if (variable == nullptr || (host_.GetClosedLoopVariableMask() & maskBit) == 0) {
    combination.logText += ",,";
    return;
  }
  combination.shownText += variable->label;
  const Measurements measured = NewestMeasurements(host_, variable->row);
  const HillParameters curve = host_.GetActiveHillRow(variable->row);
  const auto index = static_cast<std::size_t>(variable->row);
  const float weight = host_.GetClosedLoopWeight(index);
  if (!measured.newest || !IsUsableCurve(curve) || !std::isfinite(weight) || weight < 0.0f) {
    combination.anyLeftOut = true;
    combination.logText += ",,";
    combination.shownText += measured.newest ? "no usable curve " : "no value ";
    return;
  }
  const float ce = host_.GetEffectConcentration();
  const float wanted = host_.GetClosedLoopTarget(index);
  const float v1 = *measured.newest;
  float c = 0.0f;
  if (fast) {
    c = 2.0f * ce - HillConcentration(curve, HillEffect(curve, ce) + v1 - wanted);
    c = std::max(c, kLowestFastConcentration);
  } else {
    c = ce + HillConcentration(curve, wanted) - HillConcentration(curve, v1);
  }
  // Without an earlier measurement no change has been measured.
  const float change = measured.previous ? v1 - *measured.previous : 0.0f;
  const float d = c + change * host_.GetDifferentialFactor();
  if (!std::isfinite(d)) {
    combination.anyLeftOut = true;
    combination.logText += ",,";
    combination.shownText += "no usable curve ";
    return;
  }
  combination.weightedSum += d * weight;
  combination.weightSum += weight;
  combination.logText +=
      Formatted("%4.2f,%4.2f,", static_cast<double>(d), static_cast<double>(weight));
  combination.shownText += Formatted("V:%4.2f E%4.2f, C:%4.2f (W=%4.2f) ", static_cast<double>(v1),
                                     static_cast<double>(HillEffect(curve, ce)),
                                     static_cast<double>(d), static_cast<double>(weight));
}

float CClosedLoopController::LimitTarget(float desired, float suppressionRatio_percent) const {
  float limited = std::clamp(desired, kLowestTarget, kHighestTarget);
  const float ce = host_.GetEffectConcentration();
  if (suppressionRatio_percent > kSuppressionLimit_percent && limited > ce) {
    limited = std::max(ce, kLowestTarget);
  }
  const float maximum = host_.GetMaxConcentration();
  if (std::isfinite(maximum) && maximum > 0.0f) {
    limited = std::min(limited, maximum);
  }
  return limited;
}

bool CClosedLoopController::IsWorthChanging(float desired) const {
  const float target = host_.GetTargetConcentration();
  if (!std::isfinite(target)) {
    return true;
  }
  return std::fabs(desired - target) > kRelativeChange * desired;
}

int CClosedLoopController::Refuse(PromptId id, const std::string& shown,
                                  const std::string& logged) {
  host_.WriteSessionLine(logged, ClosedLoopHost::kLineMessage, false);
  return ShowInformation(id, shown);
}

int CClosedLoopController::Report(PromptId id, const std::string& clText,
                                  const std::string& shown) {
  host_.WriteSessionLine(clText, ClosedLoopHost::kLineClosedLoop, false);
  return ShowInformation(id, shown);
}

// An information line: no buttons, and dropped when a question holds the prompt channel.
int CClosedLoopController::ShowInformation(PromptId id, const std::string& text) {
  const std::uint16_t result =
      host_.SetUserString(id, text, prompt_type::kInformationLine, false, false);
  return result == prompt_result::kStopped ? kAborted : kDone;
}
