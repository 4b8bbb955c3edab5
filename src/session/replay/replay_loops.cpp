// The loops of the replay modes. The session start has opened the recorded file (its two
// header lines read), read its PK report and started the session paused; from the first F9 on
// each record is applied when the replay clock reaches its time.
//
// Track mode shows the recording as it was: its concentrations, pump and monitor values, its
// targets and its state word. Calculation mode applies the same values but keeps the targets
// and the state word of the configuration it runs, and writes its own data file from them.
#include <algorithm>

#include "closedloop/hill_curve.h"
#include "files/record_layout.h"
#include "platform/prompt_codes.h"
#include "session/peloran_doc.h"

namespace {

constexpr std::uint32_t kTurnSleepMs = 10;
constexpr std::uint16_t kNothingApplied = 0xFFFF;

constexpr auto kVersion1Measured = record_layout::MeasuredColumnsOf<record_layout::kVersion1>();
constexpr auto kVersion2Measured = record_layout::MeasuredColumnsOf<record_layout::kVersion2>();

void CopyColumns(const auto& columns, const SessionLineValues& from, SessionLineValues& to) {
  for (const std::size_t column : columns) {
    const auto field = record_layout::kColumns[column].field;
    to.*field = from.*field;
  }
}

// The model, pump and monitor values of a data record. Files older than version 2 carry no
// SQI, EMG and analgesia columns: the values replayed before stay in place.
void CopyRecordedValues(const TrackRecord& record, SessionLineValues& values) {
  if (record.HasVersion2Columns()) {
    CopyColumns(kVersion2Measured, record.values, values);
  } else {
    CopyColumns(kVersion1Measured, record.values, values);
  }
}

// During a recorded induction the set value shown is what the active Hill curve of the
// variable predicts at the recorded effect-site concentration; a variable without a curve
// (E0 of 0) shows its recorded set value.
float InductionTarget(const HillParameters& curve, float recorded, float effectConcentration) {
  return curve[HillParameters::kE0] == 0.0f ? recorded : HillEffect(curve, effectConcentration);
}

}  // namespace

int CPeloranDoc::RunTrackLoop() {
  return RunReplayLoop(false);
}

int CPeloranDoc::RunCalculationLoop() {
  return RunReplayLoop(true);
}

int CPeloranDoc::RunReplayLoop(bool calculation) {
  SetDisplayConcentrations(0.0f, 0.0f);
  nextStoreTime_.store(GetRelativeTime());
  lastProcessedSecond_.store(-1);
  trackActive_.store(1);
  gapWatch_.Reset(GetRelativeTime());
  replayWake_.Reset();
  PostViewCode(kViewRefreshAll);
  while (IsRunning()) {
    if (paused_.load() != 0) {
      WaitForResume();
      continue;
    }
    if (fast_.load() != 0) {
      JumpToNextRecord();
    }
    const std::int32_t now = GetRelativeTime();
    if (ApplyDueRecords(now, calculation) == kAborted) {
      return kAborted;
    }
    if (calculation) {
      StoreReplayedSecond(now);
    }
    CrossGap(now, calculation);
    if (!WaitForNextReplaySecond(calculation)) {
      break;
    }
  }
  return 0;
}

// Every record due at `now`, so that a data line stored for this second carries what the
// recording held at it, also where the recording has several lines in one second. Each
// record posts its view code and gives a sample stamped `now`, after a fast jump too, so
// that the estimators see the recorded spacing of the values. The number of records applied,
// or kAborted when a status text was stopped.
int CPeloranDoc::ApplyDueRecords(std::int32_t now, bool calculation) {
  int applied = 0;
  while (IsRunning()) {
    std::uint16_t code = 0;
    const std::uint16_t read = ReadTrackRecord(now, code);
    if (read == prompt_result::kStopped) {
      return kAborted;
    }
    if (read != prompt_result::kShown) {
      break;
    }
    PostViewCode(calculation ? kViewMonitorValues : code);
    TakeSample(now);
    ++applied;
  }
  return applied;
}

// A session that is being closed applies and stores nothing more after its sleep.
bool CPeloranDoc::SleepOneTurn() {
  clock_.SleepMs(kTurnSleepMs);
  return IsRunning();
}

// While paused the loop reads nothing; it waits for the resume (or the close) instead of
// turning, so that a long pause costs nothing.
void CPeloranDoc::WaitForResume() {
  platform::Waitable* const wakes[] = {&stopEvent_, &replayWake_};
  platform::WaitForAny(wakes, platform::kInfinite);
}

// Until the next second at which something is due: the pending record, and in Calculation
// mode the next store. F5 and the close end the wait early. So a replay's work follows its
// records, not its seconds. At the end of the file, and in fast mode, the loop turns as it
// always did: through the clock's sleep, in which a headless replay holds it once its file is
// over.
bool CPeloranDoc::WaitForNextReplaySecond(bool calculation) {
  if (!IsRunning()) {
    return false;
  }
  if (paused_.load() != 0) {
    return true;
  }
  if (trackActive_.load() == 0 || fast_.load() != 0 || !trackReader_.HasPendingRecord()) {
    return SleepOneTurn();
  }
  const std::int32_t now = GetRelativeTime();
  std::int32_t due = trackReader_.NextRecordTime(now);
  if (calculation) {
    due = std::min(due, nextStoreTime_.load() + 1);
  }
  std::uint32_t ms = ReplayGapWatch::MsUntil(now, due, clock_.MsToNextWallSecond());
  // Something due already that this turn did not take (a second stored before a pause):
  // the next turn looks again.
  if (ms == 0) {
    ms = kTurnSleepMs;
  }
  platform::Waitable* const wakes[] = {&stopEvent_, &replayWake_};
  platform::WaitForAny(wakes, ms);
  return IsRunning();
}

void CPeloranDoc::JumpToNextRecord() {
  if (trackActive_.load() == 0) {
    return;
  }
  const std::int32_t now = GetRelativeTime();
  const std::int32_t step = trackReader_.NextRecordTime(now) - now;
  if (step > 0) {
    ShiftSessionClock(step);
  }
}

// A jump in the recorded time is said once as a status text. A replay on a virtual clock
// moves over it at once; a Calculation session does too unless its lines are to be filled
// in, and stores the line before the gap and a message line naming it (the record after the
// gap gives the line after it). A replay on the real clock keeps the pace of the recording.
void CPeloranDoc::CrossGap(std::int32_t now, bool calculation) {
  if (trackActive_.load() == 0 || !trackReader_.HasPendingRecord() || !IsRunning()) {
    return;
  }
  const std::int32_t next = trackReader_.NextRecordTime(now);
  const std::optional<ReplayGap> gap = gapWatch_.NewGap(next, GetStoreInterval());
  if (!gap) {
    return;
  }
  const std::string text = ReplayGapWatch::Text(*gap);
  SetUserString(PromptId::kReplayGap, text, prompt_type::kInformationLine, false, false);
  const bool beyondRange = next > ReplayGapWatch::kLastReplayableSecond;
  const bool fill = calculation && fillGaps_.load() && !beyondRange;
  if (calculation) {
    if (!fill && nextStoreTime_.load() != now + GetStoreInterval()) {
      StoreData(now);
    }
    WriteSessionLine(text, kLineMessage, false);
  }
  if (beyondRange) {
    EndTrackBeyondClockRange(next);
    return;
  }
  const bool moveOver = calculation ? !fill : clock_.GetLockstep() != nullptr;
  if (moveOver && fast_.load() == 0 && next > now) {
    ShiftSessionClock(next - now);
  }
}

// A record the session clock cannot reach ends the replay before it, as the end of the file
// does.
void CPeloranDoc::EndTrackBeyondClockRange(std::int32_t time) {
  SetUserString(PromptId::kReplayBeyondClockRange, ReplayGapWatch::BeyondRangeText(time),
                prompt_type::kInformationLine, false, false);
  trackActive_.store(0);
  platform::ShowWarning(ui_, TrackFileReader::kFinishedText);
}

// The second's periodic line, stored in the turn that applied the second's records; the data
// line takes its time from the same clock reading.
void CPeloranDoc::StoreReplayedSecond(std::int32_t second) {
  if (second == lastProcessedSecond_.load()) {
    return;
  }
  lastProcessedSecond_.store(second);
  if (second > nextStoreTime_.load()) {
    StoreData(second);
  }
}

std::uint16_t CPeloranDoc::ReadTrackRecord(std::int32_t now, std::uint16_t& code) {
  code = 0;
  if (trackActive_.load() == 0) {
    return kNothingApplied;
  }
  TrackRecord record;
  const int taken = trackReader_.TakeDueRecord(now, record);
  if (taken == TrackFileReader::kEndOfFile) {
    trackActive_.store(0);
    platform::ShowWarning(ui_, TrackFileReader::kFinishedText);
    return kNothingApplied;
  }
  if (taken != TrackFileReader::kOk) {
    return kNothingApplied;
  }
  gapWatch_.RecordApplied(record.time_s);
  if (record.IsData()) {
    ApplyTrackRecord(record);
  }
  code = record.ViewCode();
  if (record.kind == TrackRecordKind::kPump) {
    return prompt_result::kShown;
  }
  // A status text that cannot get the prompt channel within its short wait is not shown; the
  // record counts as applied all the same.
  const std::uint16_t shown = SetUserString(PromptId::kReplayStatus, record.statusText,
                                            prompt_type::kInformationLine, false, false);
  return shown == prompt_result::kStopped ? prompt_result::kStopped : prompt_result::kShown;
}

void CPeloranDoc::ApplyTrackRecord(const TrackRecord& record) {
  SessionLineValues values = GetReplayedValues();
  CopyRecordedValues(record, values);
  SetReplayedValues(values);
  SetDisplayConcentrations(record.values.plasmaConcentration, record.values.effectConcentration);
  if (system_mode::RunMode(GetSystemMode()) != system_mode::kTrack) {
    return;
  }
  target_.store(record.TargetConcentration());
  ApplyTrackTargets(record);
  std::uint32_t mode = systemMode_.load();
  while (!systemMode_.compare_exchange_weak(mode, (record.systemMode & ~system_mode::kRunModeMask) |
                                                      (mode & system_mode::kRunModeMask))) {
  }
}

void CPeloranDoc::ApplyTrackTargets(const TrackRecord& record) {
  const SessionLineValues& v = record.values;
  struct Target {
    int variable;
    float recorded;
    bool isRecorded;
  };
  const Target targets[] = {
      {closed_loop::kNibp, v.bpTarget, true},
      {closed_loop::kBis, v.bisTarget, true},
      {closed_loop::kSef, v.sefTarget, true},
      {closed_loop::kMef, v.mefTarget, true},
      {closed_loop::kEmg, v.emgTarget, record.HasVersion2Columns()},
  };
  const bool induction = (GetSystemMode() & system_mode::kInductionPhase) != 0;
  for (const Target& target : targets) {
    const auto index = static_cast<std::size_t>(target.variable);
    const float current = closedLoopTargets_[index].load();
    const float recorded = target.isRecorded ? target.recorded : current;
    closedLoopTargets_[index].store(induction ? InductionTarget(GetActiveHillRow(target.variable),
                                                                recorded, v.effectConcentration)
                                              : recorded);
  }
}
