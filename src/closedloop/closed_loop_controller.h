// CClosedLoopController closes the loop from measured effect to target concentration. The main
// loop calls Step once per session second, before the infusion step.
//
// During the induction's concentration rise Step raises the target by 0.5 every 50 s while BIS
// is above its target. Once closed loop is engaged it turns, for each selected variable (NIBP,
// BIS, SEF, MEF, EMG), the newest measurement and its desired value into a desired
// concentration through the variable's active Hill curve, combines the variables by weight,
// limits the result (0..10 concentration units, never above the drug's maximum, never above
// the effect-site concentration while the EEG shows burst suppression) and makes it the new
// target when it differs from the current one by more than 5 %. Every decision is written as a
// "CL" line and shown as an information line.
//
// The controller refuses to act, says why and leaves the target alone when the EEG monitor has
// no valid signal, or when no selected variable has both a measurement and a usable Hill curve.
// A variable without either is left out and the weights of the others are scaled up to a sum of
// 1, so a broken curve or a silent monitor never pulls the target down.
//
// The controller keeps no state of its own; everything lives in its host (the session).
//
// Threads: Step runs on the session's main-loop thread only.
#pragma once

#include <cstdint>
#include <string>

#include "closedloop/closed_loop_host.h"
#include "platform/result_codes.h"

class CClosedLoopController {
 public:
  static constexpr int kDone = 0;
  // The session was closed while an information line was being shown.
  static constexpr int kAborted = ::kAborted;

  // The sleep Step begins with, so that the main loop gives way to the other session threads.
  static constexpr std::uint32_t kStepSleepMs = 10;
  // The induction raises the target by kRiseStep every kRiseInterval_s while BIS is too high.
  static constexpr std::int32_t kRiseInterval_s = 50;
  static constexpr float kRiseStep = 0.5f;
  // The range of every target the controller sets, concentration units.
  static constexpr float kLowestTarget = 0.0f;
  static constexpr float kHighestTarget = 10.0f;
  // A suppression ratio above this (percent) forbids any target above the effect site.
  static constexpr float kSuppressionLimit_percent = 2.0f;
  // A new target is taken only when it differs from the current one by more than this share.
  static constexpr float kRelativeChange = 0.05f;
  // While the target is kept, nothing is written or shown up to this session second.
  static constexpr std::int32_t kQuietUntil_s = 5;

  // `host` must outlive the controller.
  explicit CClosedLoopController(ClosedLoopHost& host) : host_(host) {}

  // One session second `now`: kDone, or kAborted when the session is being closed.
  int Step(std::int32_t now);

 private:
  struct Combination;

  void RiseDuringInduction(std::int32_t now, std::uint32_t mode, float bis);
  int ControlOneSecond(std::int32_t now, float suppressionRatio_percent);
  int RefuseWithoutSignal(const EegReading& eeg);
  void AddVariable(std::int32_t maskBit, bool fast, Combination& combination) const;
  float LimitTarget(float desired, float suppressionRatio_percent) const;
  bool IsWorthChanging(float desired) const;
  int Refuse(PromptId id, const std::string& shown, const std::string& logged);
  int Report(PromptId id, const std::string& clText, const std::string& shown);
  int ShowInformation(PromptId id, const std::string& text);

  ClosedLoopHost& host_;
};
