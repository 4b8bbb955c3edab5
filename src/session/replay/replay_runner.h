// CReplayRunner: the loops of the replay modes. The session start has opened the recorded file
// (its two header lines read), read its PK report and started the session paused; from the
// first F9 on each record is applied when the replay clock reaches its time.
//
// Track mode shows the recording as it was: its concentrations, pump and monitor values, its
// targets and its state word. Calculation mode applies the same values but keeps the targets
// and the state word of the configuration it runs, and writes its own data file from them.
//
// Threads: Run on the replay loop's thread; Wake, SetFillGaps, IsTrackActive and the replayed
// values from any thread (the values under their own lock); GetTrackReader during the session
// start, then the replay thread only; Reset only while no session thread runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "files/session_line_values.h"
#include "pk/hill_parameters.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/prompt_codes.h"
#include "platform/user_interface.h"
#include "session/replay/replay_gap_watch.h"
#include "session/replay/track_file_reader.h"
#include "session/replay/track_record.h"

// What a replay needs of its session.
class ReplayHost {
 public:
  virtual ~ReplayHost() = default;
  virtual bool IsRunning() const = 0;
  virtual bool IsPaused() const = 0;
  virtual bool IsFast() const = 0;
  // Set when the session closes; ends the replay's waits.
  virtual platform::Event& GetStopEvent() = 0;
  virtual std::int32_t GetRelativeTime() const = 0;
  virtual void ShiftSessionClock(std::int32_t seconds) = 0;
  virtual std::uint32_t GetSystemMode() const = 0;
  // The recorded state word becomes the session's, but for the run-mode bits.
  virtual void ApplyRecordedSystemMode(std::uint32_t recorded) = 0;
  virtual void PostViewCode(int code) = 0;
  virtual void TakeSample(std::int32_t now) = 0;
  // The periodic line, and when the next one is due: it is due once the relative time is
  // greater.
  virtual void StoreData(std::int32_t now) = 0;
  virtual std::int32_t GetNextStoreTime() const = 0;
  virtual void SetNextStoreTime(std::int32_t second) = 0;
  virtual std::int32_t GetStoreInterval() const = 0;
  virtual void WriteSessionLine(std::string_view text, int kind, bool queryPump) = 0;
  // The session's prompt service; a replay shows information lines (type 0) only.
  virtual std::uint16_t SetUserString(PromptId id, std::string_view text, int type,
                                      bool waitForChannel, bool waitForAnswer, double minimum = 0.0,
                                      double maximum = 0.0, double value = 0.0) = 0;
  // A message box.
  virtual void ShowMessage(std::string_view text) = 0;
  virtual void SetDisplayConcentrations(float plasma, float effectSite) = 0;
  virtual void SetTargetConcentration(float target) = 0;
  virtual float GetClosedLoopTarget(std::size_t index) const = 0;
  virtual void SetClosedLoopTarget(std::size_t index, float value) = 0;
  virtual HillParameters GetActiveHillRow(int row) const = 0;
};

class CReplayRunner {
 public:
  // `ui` takes the track file's messages.
  CReplayRunner(platform::Clock& clock, platform::UserInterface* ui, ReplayHost& host);

  CReplayRunner(const CReplayRunner&) = delete;
  CReplayRunner& operator=(const CReplayRunner&) = delete;

  // The replay loop of Track (`calculation` false) or Calculation mode, until the session
  // stops: 0, or kAborted when a status text was stopped.
  int Run(bool calculation);
  // Resume and F5: a replay loop that waits for its next record looks at once.
  void Wake() { wake_.Set(); }
  // A Calculation session stores its lines through a gap in the recording; by default it
  // stores the line before the gap, a message line naming it and the line of the record after.
  void SetFillGaps(bool fill) { fillGaps_.store(fill); }
  // False once a replay has read the last record of its file.
  bool IsTrackActive() const { return trackActive_.load() != 0; }
  // The recorded file, open after its two header lines.
  TrackFileReader& GetTrackReader() { return reader_; }
  // The values of the replay record being applied (columns 2..19 of its line).
  void SetReplayedValues(const SessionLineValues& values);
  SessionLineValues GetReplayedValues() const;
  float GetRecordedBolusToGo() const;
  float GetRecordedVolume() const;
  // The recorded values back to 0 and the file closed.
  void Reset();

 private:
  void WaitForResume();
  bool SleepOneTurn();
  bool WaitForNextReplaySecond(bool calculation);
  void JumpToNextRecord();
  void CrossGap(std::int32_t now, bool calculation);
  void EndTrackBeyondClockRange(std::int32_t time);
  int ApplyDueRecords(std::int32_t now, bool calculation);
  void StoreReplayedSecond(std::int32_t second);
  // 0 when a record due at `now` was applied (`code` the view code it posts), 0xFFFF when none
  // was due or the file has ended, 0xFFF2 when its status text was stopped.
  std::uint16_t ReadTrackRecord(std::int32_t now, std::uint16_t& code);
  void ApplyTrackRecord(const TrackRecord& record);
  void ApplyTrackTargets(const TrackRecord& record);

  platform::Clock& clock_;
  ReplayHost& host_;
  TrackFileReader reader_;
  std::atomic<int> trackActive_{1};
  platform::Event wake_{false, false};
  ReplayGapWatch gapWatch_;  // the replay loop's thread only
  std::atomic<bool> fillGaps_{false};
  // The second whose periodic line the loop last looked at (the replay loop's thread only).
  std::int32_t lastStoredSecond_ = -1;
  mutable std::mutex recordMutex_;
  SessionLineValues recorded_;
};
