#include "session/replay/replay_runner.h"

#include <algorithm>

#include "closedloop/hill_curve.h"
#include "files/record_layout.h"
#include "pk/closed_loop_variables.h"
#include "platform/prompt_codes.h"
#include "platform/result_codes.h"
#include "platform/system_mode.h"
#include "platform/view_codes.h"
#include "platform/waitable.h"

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

CReplayRunner::CReplayRunner(platform::Clock& clock, platform::UserInterface* ui, ReplayHost& host)
    : clock_(clock), host_(host), reader_(ui) {}

int CReplayRunner::Run(bool calculation) {
  host_.SetDisplayConcentrations(0.0f, 0.0f);
  host_.SetNextStoreTime(host_.GetRelativeTime());
  lastStoredSecond_ = -1;
  trackActive_.store(1);
  gapWatch_.Reset(host_.GetRelativeTime());
  wake_.Reset();
  host_.PostViewCode(view_code::kRefreshAll);
  while (host_.IsRunning()) {
    if (host_.IsPaused()) {
      WaitForResume();
      continue;
    }
    if (host_.IsFast()) {
      JumpToNextRecord();
    }
    const std::int32_t now = host_.GetRelativeTime();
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
int CReplayRunner::ApplyDueRecords(std::int32_t now, bool calculation) {
  int applied = 0;
  while (host_.IsRunning()) {
    std::uint16_t code = 0;
    const std::uint16_t read = ReadTrackRecord(now, code);
    if (read == prompt_result::kStopped) {
      return kAborted;
    }
    if (read != prompt_result::kShown) {
      break;
    }
    host_.PostViewCode(calculation ? view_code::kMonitorValues : code);
    host_.TakeSample(now);
    ++applied;
  }
  return applied;
}

// A session that is being closed applies and stores nothing more after its sleep.
bool CReplayRunner::SleepOneTurn() {
  clock_.SleepMs(kTurnSleepMs);
  return host_.IsRunning();
}

// While paused the loop reads nothing; it waits for the resume (or the close) instead of
// turning, so that a long pause costs nothing.
void CReplayRunner::WaitForResume() {
  platform::Waitable* const wakes[] = {&host_.GetStopEvent(), &wake_};
  platform::WaitForAny(wakes, platform::kInfinite);
}

// Until the next second at which something is due: the pending record, and in Calculation
// mode the next store. F5 and the close end the wait early. So a replay's work follows its
// records, not its seconds. At the end of the file, and in fast mode, the loop turns as it
// always did: through the clock's sleep, in which a headless replay holds it once its file is
// over.
bool CReplayRunner::WaitForNextReplaySecond(bool calculation) {
  if (!host_.IsRunning()) {
    return false;
  }
  if (host_.IsPaused()) {
    return true;
  }
  if (trackActive_.load() == 0 || host_.IsFast() || !reader_.HasPendingRecord()) {
    return SleepOneTurn();
  }
  const std::int32_t now = host_.GetRelativeTime();
  std::int32_t due = reader_.NextRecordTime(now);
  if (calculation) {
    due = std::min(due, host_.GetNextStoreTime() + 1);
  }
  std::uint32_t ms = ReplayGapWatch::MsUntil(now, due, clock_.MsToNextWallSecond());
  // Something due already that this turn did not take (a second stored before a pause):
  // the next turn looks again.
  if (ms == 0) {
    ms = kTurnSleepMs;
  }
  platform::Waitable* const wakes[] = {&host_.GetStopEvent(), &wake_};
  platform::WaitForAny(wakes, ms);
  return host_.IsRunning();
}

void CReplayRunner::JumpToNextRecord() {
  if (trackActive_.load() == 0) {
    return;
  }
  const std::int32_t now = host_.GetRelativeTime();
  const std::int32_t step = reader_.NextRecordTime(now) - now;
  if (step > 0) {
    host_.ShiftSessionClock(step);
  }
}

// A jump in the recorded time is said once as a status text. A replay on a virtual clock
// moves over it at once; a Calculation session does too unless its lines are to be filled
// in, and stores the line before the gap and a message line naming it (the record after the
// gap gives the line after it). A replay on the real clock keeps the pace of the recording.
void CReplayRunner::CrossGap(std::int32_t now, bool calculation) {
  if (trackActive_.load() == 0 || !reader_.HasPendingRecord() || !host_.IsRunning()) {
    return;
  }
  const std::int32_t next = reader_.NextRecordTime(now);
  const std::optional<ReplayGap> gap = gapWatch_.NewGap(next, host_.GetStoreInterval());
  if (!gap) {
    return;
  }
  const std::string text = ReplayGapWatch::Text(*gap);
  host_.SetUserString(PromptId::kReplayGap, text, prompt_type::kInformationLine, false, false);
  const bool beyondRange = next > ReplayGapWatch::kLastReplayableSecond;
  const bool fill = calculation && fillGaps_.load() && !beyondRange;
  if (calculation) {
    if (!fill && host_.GetNextStoreTime() != now + host_.GetStoreInterval()) {
      host_.StoreData(now);
    }
    host_.WriteSessionLine(text, session_line_kind::kMsg, false);
  }
  if (beyondRange) {
    EndTrackBeyondClockRange(next);
    return;
  }
  const bool moveOver = calculation ? !fill : clock_.GetLockstep() != nullptr;
  if (moveOver && !host_.IsFast() && next > now) {
    host_.ShiftSessionClock(next - now);
  }
}

// A record the session clock cannot reach ends the replay before it, as the end of the file
// does.
void CReplayRunner::EndTrackBeyondClockRange(std::int32_t time) {
  host_.SetUserString(PromptId::kReplayBeyondClockRange, ReplayGapWatch::BeyondRangeText(time),
                      prompt_type::kInformationLine, false, false);
  trackActive_.store(0);
  host_.ShowMessage(TrackFileReader::kFinishedText);
}

// The second's periodic line, stored in the turn that applied the second's records; the data
// line takes its time from the same clock reading.
void CReplayRunner::StoreReplayedSecond(std::int32_t second) {
  if (second == lastStoredSecond_) {
    return;
  }
  lastStoredSecond_ = second;
  if (second > host_.GetNextStoreTime()) {
    host_.StoreData(second);
  }
}

std::uint16_t CReplayRunner::ReadTrackRecord(std::int32_t now, std::uint16_t& code) {
  code = 0;
  if (trackActive_.load() == 0) {
    return kNothingApplied;
  }
  TrackRecord record;
  const int taken = reader_.TakeDueRecord(now, record);
  if (taken == TrackFileReader::kEndOfFile) {
    trackActive_.store(0);
    host_.ShowMessage(TrackFileReader::kFinishedText);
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
  const std::uint16_t shown = host_.SetUserString(PromptId::kReplayStatus, record.statusText,
                                                  prompt_type::kInformationLine, false, false);
  return shown == prompt_result::kStopped ? prompt_result::kStopped : prompt_result::kShown;
}

void CReplayRunner::ApplyTrackRecord(const TrackRecord& record) {
  SessionLineValues values = GetReplayedValues();
  CopyRecordedValues(record, values);
  SetReplayedValues(values);
  host_.SetDisplayConcentrations(record.values.plasmaConcentration,
                                 record.values.effectConcentration);
  if (system_mode::RunMode(host_.GetSystemMode()) != system_mode::kTrack) {
    return;
  }
  host_.SetTargetConcentration(record.TargetConcentration());
  ApplyTrackTargets(record);
  host_.ApplyRecordedSystemMode(record.systemMode);
}

void CReplayRunner::ApplyTrackTargets(const TrackRecord& record) {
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
  const bool induction = (host_.GetSystemMode() & system_mode::kInductionPhase) != 0;
  for (const Target& target : targets) {
    const auto index = static_cast<std::size_t>(target.variable);
    const float current = host_.GetClosedLoopTarget(index);
    const float recorded = target.isRecorded ? target.recorded : current;
    host_.SetClosedLoopTarget(index, induction
                                         ? InductionTarget(host_.GetActiveHillRow(target.variable),
                                                           recorded, v.effectConcentration)
                                         : recorded);
  }
}

void CReplayRunner::SetReplayedValues(const SessionLineValues& values) {
  std::lock_guard lock(recordMutex_);
  recorded_ = values;
}

SessionLineValues CReplayRunner::GetReplayedValues() const {
  std::lock_guard lock(recordMutex_);
  return recorded_;
}

float CReplayRunner::GetRecordedBolusToGo() const {
  std::lock_guard lock(recordMutex_);
  return recorded_.bolusToGo;
}

float CReplayRunner::GetRecordedVolume() const {
  std::lock_guard lock(recordMutex_);
  return recorded_.volumeInfused;
}

void CReplayRunner::Reset() {
  {
    std::lock_guard lock(recordMutex_);
    recorded_ = SessionLineValues{};
  }
  reader_.Close();
}
