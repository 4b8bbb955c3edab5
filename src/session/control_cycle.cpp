// The control cycle: the start-up poll before Start is pressed, the main loop of a live
// session, the periodic store and the sample hand-off.
#include <cmath>
#include <cstdio>

#include "session/peloran_doc.h"

namespace {

constexpr std::uint32_t kTurnSleepMs = 10;
constexpr std::uint32_t kMsPerSecond = 1000;

// A recorded -1.00 is the monitor's "no value": 0 in a sample, as a live one is, so that the
// estimators never fit a measurement of -1. Only exactly -1 is taken so: a trend may be negative.
float ReplayedMeasurement(float value) {
  return !std::isfinite(value) || value == -1.0f ? 0.0f : value;
}

}  // namespace

bool CPeloranDoc::PollDevices(std::int32_t now) {
  if (!devices_.Poll(now)) {
    return false;
  }
  PostViewCode(kViewMonitorValues);
  TakeSample(now);
  return true;
}

// On the real clock a turn is short, so that a device's bytes, a pause or the close are seen
// at once. In a lockstep nothing of a Simulation or a replay falls between two session seconds
// (the simulated pump and patient answer by whole seconds), so a turn lasts to the next one.
std::uint32_t CPeloranDoc::TurnSleepMs() const {
  if (clock_.GetLockstep() == nullptr || requestedMode_.load() == system_mode::kReal) {
    return kTurnSleepMs;
  }
  return clock_.MsToNextWallSecond();
}

// The start thread ends the poll through the poll's own event as soon as Start is pressed,
// and the close through the stop event: neither waits for a turn to run out.
bool CPeloranDoc::WaitForStartupTurn() {
  platform::Waitable* const ends[] = {&startupPollEnd_, &stopEvent_};
  return platform::WaitForAny(ends, TurnSleepMs()) == platform::kWaitTimeout;
}

int CPeloranDoc::RunStartupPoll() {
  PostViewCode(kViewRefreshAll);
  std::uint32_t lastStoreTick = clock_.TickCountMs();
  while (IsRunning() && (GetSystemMode() & system_mode::kRunning) == 0) {
    if (!WaitForStartupTurn()) {
      break;
    }
    const std::int32_t now = GetRelativeTime();
    const std::uint32_t tick = clock_.TickCountMs();
    if (!PollDevices(now) && !WaitForStartupTurn()) {
      break;
    }
    const auto storeEvery = static_cast<std::uint32_t>(storeInterval_.load()) * kMsPerSecond;
    if (platform::TickElapsedMs(lastStoreTick, tick) >= storeEvery) {
      StoreData(now);
      lastStoreTick = tick;
    }
  }
  return 0;
}

int CPeloranDoc::RunMainLoop() {
  SetDisplayConcentrations(0.0f, 0.0f);
  nextStoreTime_.store(GetRelativeTime());
  lastProcessedSecond_.store(-1);
  sessionClock_.BeginSteps();
  mainLoopThread_.store(std::this_thread::get_id());
  PostViewCode(kViewRefreshAll);
  int result = 0;
  // Seconds fast mode moved the clock on since the last second processed.
  std::int32_t shifted = 0;
  while (IsRunning() && result == 0) {
    const std::int32_t now = GetRelativeTime();
    if (fast_.load() != 0) {
      clock_.SleepMs(0);
      const std::int32_t step =
          FastStep(now, GetPump().GetNextInfusionTime(), timeIncrement_.load());
      ShiftSessionClock(step);
      shifted += step;
    }
    PollDevices(now);
    const std::int32_t second = GetRelativeTime();
    if (second == lastProcessedSecond_.load()) {
      clock_.SleepMs(TurnSleepMs());
      continue;
    }
    sessionClock_.WatchControlStep(second, lastProcessedSecond_.load(), shifted);
    shifted = 0;
    lastProcessedSecond_.store(second);
    RunOneSecond(second, result);
  }
  return result;
}

// Controller before the infusion step (the controller may move the target the step uses),
// the infusion step before the periodic store.
void CPeloranDoc::RunOneSecond(std::int32_t second, int& result) {
  if (RunClosedLoopController(second) == kAborted) {
    result = kAborted;
    return;
  }
  // A session closed while the controller stepped writes no line of the second it left.
  if (!IsRunning()) {
    return;
  }
  GetPump().Infuse(second);
  if (second > nextStoreTime_.load()) {
    StoreData(second);
  }
  ReportDataFileTrouble(second);
  sessionClock_.StepCompleted(second);
}

// The error file and the user hear of the first failure and of the recovery, not of every
// line lost between.
void CPeloranDoc::ReportDataFileTrouble(std::int32_t second) {
  const bool failing = dataFile_.IsFailing();
  if (failing == loggedDataFileFailing_ && failing == shownDataFileFailing_) {
    return;
  }
  const long long lost = static_cast<long long>(dataFile_.LinesLost());
  char text[200];
  if (failing) {
    std::snprintf(text, sizeof text,
                  "Session data file cannot be written (disk full?): %lld data lines lost. "
                  "The session goes on.",
                  lost);
  } else {
    std::snprintf(text, sizeof text, "Session data file written again after %lld lost data lines.",
                  lost);
  }
  if (failing != loggedDataFileFailing_) {
    char logLine[260];
    std::snprintf(logLine, sizeof logLine, "%s Time %ld\n", text, static_cast<long>(second));
    WriteErrorText(logLine);
    loggedDataFileFailing_ = failing;
  }
  // An information line: it never waits, and a busy prompt channel only delays the report.
  if (failing != shownDataFileFailing_ &&
      SetUserString(failing ? PromptId::kDataLinesLost : PromptId::kDataFileWrittenAgain, text,
                    prompt_type::kInformationLine, false, false) == prompt_result::kShown) {
    shownDataFileFailing_ = failing;
  }
}

void CPeloranDoc::StoreData(std::int32_t now) {
  devices_.WriteDataLines(now);
  WriteSessionLine({}, kLinePump, true);
  nextStoreTime_.store(now + storeInterval_.load());
}

void CPeloranDoc::TakeSample(std::int32_t now) {
  SampleRecord record;
  record.time = now;
  record[SampleRecord::kPlasma] = plasma_.load();
  record[SampleRecord::kEffectSite] = effectSite_.load();
  if (system_mode::IsReplay(GetSystemMode())) {
    SampleReplayedValues(record);
  } else {
    SampleMonitors(record);
  }
  record[SampleRecord::kTarget] = target_.load();
  record[SampleRecord::kBpTarget] = closedLoopTargets_[closed_loop::kNibp].load();
  record[SampleRecord::kBisTarget] = closedLoopTargets_[closed_loop::kBis].load();
  record[SampleRecord::kFirstCompanion] = 0.0f;
  record[SampleRecord::kFirstCompanion + 1] = 0.0f;
  record[SampleRecord::kFirstCompanion + 5] = 0.0f;
  sampleHistory_.Append(record);
}

void CPeloranDoc::SampleReplayedValues(SampleRecord& record) {
  const SessionLineValues recorded = GetReplayedValues();
  record[SampleRecord::kBis] = ReplayedMeasurement(recorded.bis);
  record[SampleRecord::kSef] = ReplayedMeasurement(recorded.sef);
  record[SampleRecord::kMef] = ReplayedMeasurement(recorded.mef);
  record[SampleRecord::kEmg] = ReplayedMeasurement(recorded.emg);
  record[SampleRecord::kNibpMean] = ReplayedMeasurement(recorded.nibpMean);
  record[SampleRecord::kNibpDiastolic] = ReplayedMeasurement(recorded.nibpDia);
  record[SampleRecord::kNibpSystolic] = ReplayedMeasurement(recorded.nibpSys);
  record[SampleRecord::kAnalgesiaTrend] = ReplayedMeasurement(recorded.anemonTrend);
  record[SampleRecord::kAnalgesiaIndex] = ReplayedMeasurement(recorded.anemonIndex);
  SetSampleEvents({closed_loop::kNibp, closed_loop::kBis, closed_loop::kSef, closed_loop::kMef,
                   closed_loop::kNibpDiastolic, closed_loop::kNibpSystolic, closed_loop::kEmg,
                   closed_loop::kAnalgesiaIndex});
}

void CPeloranDoc::SampleMonitors(SampleRecord& record) {
  const SampledMonitors sampled = devices_.SampleMonitors(record);
  if (sampled.eeg) {
    startup_.CountDownBis();
    SetSampleEvents({closed_loop::kBis, closed_loop::kSef, closed_loop::kMef, closed_loop::kEmg});
  }
  if (sampled.anaesthesia) {
    startup_.CountDownBp();
    SetSampleEvents({closed_loop::kNibp, closed_loop::kNibpDiastolic, closed_loop::kNibpSystolic});
  }
  if (sampled.analgesia) {
    SetSampleEvents({closed_loop::kAnalgesiaIndex});
  }
}

void CPeloranDoc::SetSampleEvents(std::initializer_list<int> variables) {
  for (const int variable : variables) {
    sampleHistory_.SetSampleEvent(static_cast<std::size_t>(variable));
  }
}
