// The user's commands during a session, and the threads two of them run on.
#include "session/peloran_doc.h"
#include "settings/settings_io.h"

namespace {

constexpr std::string_view kPumpPausedText = "Pump paused";
constexpr std::string_view kPumpRestartedText = "Pump restarted";
constexpr std::string_view kSyringeChangeStartedText = "Change syringe started";
constexpr std::string_view kSyringeChangedText = "Syringe changed";

}  // namespace

void CPeloranDoc::TogglePause() {
  const bool replay = system_mode::IsReplay(GetSystemMode());
  if (paused_.load() == 0) {
    paused_.store(1);
    PostViewCode(kViewPauseStarted);
    if (replay) {
      pauseTime_.store(GetRelativeTime());
    } else {
      WriteSessionLine(kPumpPausedText, kLineMessage, false);
      GetPump().PausePump(1, GetRelativeTime());
    }
    return;
  }
  if (replay) {
    const std::int32_t pausedFor = GetRelativeTime() - pauseTime_.load();
    pauseTime_.store(pausedFor);
    ShiftSessionClock(-pausedFor);
  } else {
    GetPump().PausePump(0, GetRelativeTime());
    StartSyringeChange();
    WriteSessionLine(kPumpRestartedText, kLineMessage, false);
  }
  paused_.store(0);
  replay_.Wake();  // a replay loop waits for the resume
  PostViewCode(kViewPauseEnded);
}

void CPeloranDoc::StartSyringeChange() {
  if (syringeChange_.load() != 0) {
    return;
  }
  WriteSessionLine(kSyringeChangeStartedText, kLineMessage, false);
  syringeChange_.store(1);
  ui_.UpdateViews(kHintSyringeChange);
  StartThread(
      syringeThread_, [this] { return RunSyringeChange(); }, platform::ThreadPriority::kNormal);
}

int CPeloranDoc::RunSyringeChange() {
  if (GetPump().ChangeSyringe() == kAborted) {
    // The flag stays set: the session is closing and no new change may start.
    return kAborted;
  }
  syringeChange_.store(0);
  WriteSessionLine(kSyringeChangedText, kLineMessage, false);
  PostViewCode(kViewRefreshAll);
  return 0;
}

void CPeloranDoc::ClearTargetAndManualRate() {
  target_.store(0.0f);
  CPumpDriver& pump = GetPump();
  pump.SetManualRate(0.0f);
  pump.SetBolusToGo(0.0f);
}

void CPeloranDoc::SetTargetMode(std::uint32_t mode) {
  if (mode < system_mode::kPlasmaSteering || mode > system_mode::kManualMode) {
    return;
  }
  const std::uint32_t current = system_mode::TargetMode(GetSystemMode());
  if (mode != current) {
    const bool steeringSwap =
        (mode == system_mode::kPlasmaSteering && current == system_mode::kEffectSiteSteering) ||
        (mode == system_mode::kEffectSiteSteering && current == system_mode::kPlasmaSteering);
    if (!steeringSwap) {
      ClearTargetAndManualRate();
    }
    ReplaceTargetModeBits(mode);
  }
  RequestRecalculation();
  ui_.UpdateViews(kHintTargetMode);
}

void CPeloranDoc::RequestClosedLoopToggle(bool on) {
  if ((GetSystemMode() & system_mode::kClosedLoopTogglePending) != 0) {
    return;
  }
  SetStateBits(system_mode::kClosedLoopTogglePending);
  closedLoopWanted_.store(on);
  StartThread(
      toggleThread_, [this] { return RunClosedLoopToggle(); }, platform::ThreadPriority::kNormal);
}

int CPeloranDoc::RunClosedLoopToggle() {
  const std::uint32_t word = GetSystemMode();
  if ((word & system_mode::kClosedLoopCapable) == 0) {
    ClearStateBits(system_mode::kClosedLoopTogglePending);
    return 0;
  }
  const bool on = (word & system_mode::kClosedLoopOn) != 0;
  if (closedLoopWanted_.load() && !on) {
    const std::uint16_t prompts = startup_.ClosedLoopSwitchOnPrompts();
    if (prompts == prompt_result::kStopped) {
      return kAborted;
    }
    if (prompts == 0) {
      ClearTargetAndManualRate();
      ClearStateBits(system_mode::kTargetMode);
      SetStateBits(system_mode::kClosedLoopOn |
                   (startup_.GetClosedLoopTargetKind() == 1 ? system_mode::kPlasmaSteering
                                                            : system_mode::kEffectSiteSteering));
    }
  } else if (!closedLoopWanted_.load() && on) {
    ClearStateBits(system_mode::kClosedLoopOn | system_mode::kTargetMode);
    SetStateBits(system_mode::kPlasmaSteering);
    ClearTargetAndManualRate();
  }
  RequestRecalculation();
  PostViewCode(kViewTargetModeChanged);
  ClearStateBits(system_mode::kClosedLoopTogglePending);
  return 0;
}

void CPeloranDoc::WriteUserEvent(std::string_view text) {
  WriteSessionLine(text, kLineMessage, false);
}

void CPeloranDoc::ExplainProgramFunctionality() {
  help_.ExplainProgramFunctionality();
  settings::SetReadHelp(settings_, true);
}
