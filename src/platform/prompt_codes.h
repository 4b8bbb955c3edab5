// The kinds of prompt a session shows through its prompt service (SetUserString `type`): where
// the text goes, which buttons it offers and whether the caller waits for the answer. Every
// layer that asks the anaesthetist something names the kind from here, and names the prompt
// itself by its PromptId, so that whoever answers (the console, a test) knows the question
// without reading its text.
#pragma once

#include <cstdint>

namespace prompt_type {
// Prompt line, no button; the channel is free again at once (status and progress texts).
inline constexpr int kInformationLine = 0;
// Message area with buttons; the caller waits for the answer.
inline constexpr int kMessageOk = 1;
inline constexpr int kMessageYesNo = 2;
inline constexpr int kMessageOkCancel = 3;
inline constexpr int kMessageRetryCancel = 4;
// Message area with a Stop button that the caller watches while it works.
inline constexpr int kMessageStop = 5;
inline constexpr int kMessageStart = 6;
// Prompt line with buttons; the caller waits for the answer.
inline constexpr int kPromptOk = 7;
inline constexpr int kPromptYesNo = 8;
inline constexpr int kPromptOkCancel = 9;
// Nothing shown; the caller waits.
inline constexpr int kHidden = 10;
inline constexpr int kPromptRetryCancel = 11;
inline constexpr int kPromptStop = 12;
inline constexpr int kPromptStart = 13;
// Prompt line with a value entry and Ok.
inline constexpr int kValueEntry = 14;
// Message area, no button; nobody waits.
inline constexpr int kMessageLine = 15;
// The terms of use: "I agree" or "No".
inline constexpr int kTerms = 16;
inline constexpr int kPromptSkip = 17;
inline constexpr int kCount = 18;
}  // namespace prompt_type

// Which prompt is shown (SetUserString `id`). An id names the question or the text, not the
// device that shows it: every pump's connection warning is kPumpConnectionWarning, whatever its
// words. kUnnamed is for tests that place a prompt of their own.
enum class PromptId : std::uint16_t {
  kUnnamed = 0,

  // Session start.
  kTermsOfUsage,
  kPressStart,
  kMonitorPortUnusable,
  // Status texts of the running session and of replay.
  kDataLinesLost,
  kDataFileWrittenAgain,
  kControlStepLate,
  kControlStepOverdue,
  kReplayStatus,
  kReplayGap,
  kReplayBeyondClockRange,

  // Induction and the closed-loop start-up.
  kInductionRise,
  kInductionMaintaining,
  kInductionCalculating,
  kSkipBpCountdown,
  kInductionCountdown,
  kBayesMethodEnabled,
  kHillPleaseWait,
  kClosedLoopInsufficient,
  kDefaultMethodEnabled,
  kBayesCalculating,
  kParametersCalculated,
  // The closed-loop switch-on questions.
  kNoWeight,
  kNibpWeight,
  kBisWeight,
  kSefWeight,
  kMefWeight,
  kEmgWeight,
  kDifferentialFactor,
  kFastOrSlowController,
  kPlasmaOrEffectTarget,
  // The Hill calculation and the Bayes estimator.
  kLowestTarget,
  kNoConvergence,
  kHillFitLine,
  kBayesEstimateLine,
  // The closed-loop controller's information lines.
  kClosedLoopLowSignalQuality,
  kClosedLoopNoData,
  kClosedLoopNoVariable,
  kClosedLoopSteering,
  kClosedLoopSuppression,

  // Pump set-up, search and syringe change.
  kPumpConnectionWarning,
  kHarvardWrongSyringe,
  kPutNewSyringe,
  kPumpInitialising,
  kPumpSearching,
  kPumpFound,
  kPumpNotFound,
  kPurgeDialog,
  kPumpStatusError,
  kPumpRestart,
  kAlarisNoTitration,
  kVolumeInfusedLost,
  kSyringeVolume,
  kPurgeQuestion,
  kPurging,

  // Monitor connection and information.
  kMonitorConnectionWarning,
  kMonitorChecking,
  kMonitorUnusable,
  kMonitorSearching,
  kMonitorRetry,
  kMonitorNotLocated,
  kMonitorRevisionCheck,
  kMonitorRevision,
  kMonitorFileFound,
  kMonitorFileNotRecorded,
};
