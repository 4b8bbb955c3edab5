// How a replay on a virtual clock spends its work: on its records, not on its seconds; and
// how it meets a jump in the recorded time.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>

#include "session/replay/replay_session_fixture.h"

namespace replay_testing {
namespace {

// The session's clock, counting how often it is used: every turn of a loop reads the time or
// sleeps.
class CountingClock final : public platform::Clock {
 public:
  explicit CountingClock(platform::VirtualClock& clock) : clock_(clock) {}

  std::int64_t WallSeconds() const override {
    uses_.fetch_add(1);
    return clock_.WallSeconds();
  }
  platform::LocalDateTime LocalNow() const override { return clock_.LocalNow(); }
  std::uint32_t TickCountMs() const override { return clock_.TickCountMs(); }
  void SleepMs(std::uint32_t ms) override {
    uses_.fetch_add(1);
    clock_.SleepMs(ms);
  }
  std::uint32_t MsToNextWallSecond() const override { return clock_.MsToNextWallSecond(); }
  platform::Lockstep* GetLockstep() override { return clock_.GetLockstep(); }

  std::int64_t Uses() const { return uses_.load(); }

 private:
  platform::VirtualClock& clock_;
  mutable std::atomic<std::int64_t> uses_{0};
};

// The same records ten seconds or a minute apart, or with a pause of a second or of an hour
// between them: the replay uses its clock as often for the longer time as for the shorter.
TEST_F(ReplayTest, AReplaysWorkFollowsItsRecordsNotItsSeconds) {
  const struct {
    std::int32_t second;
    std::uint32_t pausedMs;
  } cases[] = {{10, 0}, {60, 0}, {10, 1000}, {10, 3'600'000}};
  std::vector<std::int64_t> uses;
  for (const auto& c : cases) {
    const std::string name = "pace" + std::to_string(uses.size());
    CountingClock counting(clock);
    CPeloranDoc replay(counting, user, store, nullptr, dialog, help);
    user.Attach(&replay);
    user.Finished().Reset();
    const std::string path =
        WriteRecording(name, {DataLine("Pump", 0, PlainFields(1.0f), kRecordedMode),
                              DataLine("Pump", 5, PlainFields(1.5f), kRecordedMode),
                              DataLine("Pump", 5 + c.second, PlainFields(2.0f), kRecordedMode)});
    replay.StartSession(system_mode::kTrack, path);
    ASSERT_TRUE(replay.JoinSessionStart(kPatienceMs));
    ASSERT_EQ(replay.GetSessionStartResult(), CPeloranDoc::kStarted);
    platform::Event paused{true, false};
    user.OnPost([&](int code) {
      if (code == kAppliedData && replay.GetRelativeTime() == 5 && c.pausedMs > 0) {
        replay.TogglePause();
        paused.Set();
      }
    });
    replay.TogglePause();
    if (c.pausedMs > 0) {
      ASSERT_TRUE(paused.Wait(kPatienceMs));
      clock.SleepMs(c.pausedMs);
      replay.TogglePause();
    }
    ASSERT_TRUE(user.Finished().Wait(kPatienceMs));
    EXPECT_FLOAT_EQ(replay.GetPlasmaConcentration(), 2.0f);
    uses.push_back(counting.Uses());
    user.OnPost({});
    replay.StopSession();
    user.Attach(doc.get());
  }
  EXPECT_EQ(uses[1], uses[0]);
  EXPECT_EQ(uses[3], uses[2]);
}

// A record far after the one before it: the gap is said, and a replay on a virtual clock
// moves over it at once, applying the record at its own second.
TEST_F(ReplayTest, AGapInTheRecordedTimeIsSaidAndCrossedAtOnce) {
  StartReplay(
      WriteRecording("gap", {DataLine("Pump", 0, PlainFields(1.0f), kRecordedMode),
                             DataLine("Pump", 10, PlainFields(1.5f), kRecordedMode),
                             DataLine("Pump", 1'000'010, PlainFields(2.0f), kRecordedMode),
                             DataLine("Pump", 1'000'015, PlainFields(2.5f), kRecordedMode)}));
  const std::int64_t resumed = Resume();
  WaitForTheEnd();
  const std::vector<Post> applied = user.PostsOf(kAppliedData);
  ASSERT_EQ(applied.size(), 4u);
  EXPECT_EQ(applied[2].second, 1'000'010);
  EXPECT_EQ(applied[2].wallSeconds - resumed, 10);
  EXPECT_EQ(applied[3].wallSeconds - resumed, 15);
  EXPECT_EQ(user.StatusTexts(),
            std::vector<std::string>{"Gap in the recording: no record from "
                                     "second 10 to second 1000010 (1000000 s)"});
  EXPECT_EQ(Samples().back().time, 1'000'015);
}

// A record at the end of what the session clock counts ends the replay before it: nothing
// runs over, and the end is reported as the end of the file is.
TEST_F(ReplayTest, ARecordBeyondTheSessionClockEndsTheReplay) {
  StartReplay(WriteRecording("far", {DataLine("Pump", 0, PlainFields(1.0f), kRecordedMode),
                                     DataLine("Pump", INT_MAX, PlainFields(2.0f), kRecordedMode)}));
  Resume();
  WaitForTheEnd();
  EXPECT_EQ(user.PostsOf(kAppliedData).size(), 1u);
  EXPECT_FLOAT_EQ(doc->GetPlasmaConcentration(), 1.0f);
  EXPECT_FALSE(doc->IsTrackActive());
  EXPECT_EQ(user.StatusTexts(),
            (std::vector<std::string>{
                "Gap in the recording: no record from second 0 to second 2147483647 (2147483647 s)",
                "Record at second 2147483647 lies beyond the range of the session clock: the "
                "replay ends here"}));
  EXPECT_EQ(doc->GetRelativeTime(), 0);
  EXPECT_EQ(user.FinishedMessages(), 1);
}

// A Calculation session stores no lines for a gap unless asked to: the line before it, a
// message line naming it, the line of the record after it. Asked to, it stores a line every
// store interval through the gap, as through any other time.
TEST_F(ReplayTest, ACalculationStoresTheLinesOfAGapOnlyWhenAskedTo) {
  dialog.edit = [](settings::SessionConfiguration& c) {
    c.fileName = "calc";
    c.storeIntervalSeconds = 5;
  };
  const std::string path =
      WriteRecording("gap", {DataLine("Pump", 0, PlainFields(1.0f), kRecordedMode),
                             DataLine("Pump", 8, PlainFields(1.5f), kRecordedMode),
                             DataLine("Pump", 308, PlainFields(2.0f), kRecordedMode)});
  for (const bool fill : {false, true}) {
    if (fill) {
      user.Attach(nullptr);
      doc = std::make_unique<CPeloranDoc>(clock, user, store, nullptr, dialog, help);
      user.Attach(doc.get());
    }
    doc->SetFillGaps(fill);
    StartReplay(path, system_mode::kCalculation);
    Resume();
    WaitForTheEnd();
    while (doc->GetRelativeTime() < 320) {
      clock.SleepMs(1000);
    }
    ASSERT_TRUE(doc->StopSession());
    std::vector<std::int32_t> seconds;
    for (const std::vector<std::string>& line : PumpLineColumns(dir.File("calc.plr"))) {
      seconds.push_back(std::stoi(line[1]));
    }
    // Without a gap's lines: 1 and 7 as every store interval, 8 before the gap, then the
    // record after it and the store interval from there. With them: every sixth second (a
    // store waits for the interval to have passed), through the gap as around it.
    std::vector<std::int32_t> expected = {1, 7, 8, 308, 314, 320};
    if (fill) {
      expected.clear();
      for (std::int32_t second = 1; second <= 320; second += 6) {
        expected.push_back(second);
      }
    }
    EXPECT_EQ(seconds, expected) << "fill " << fill;
    const std::string file = testing_support::ReadFileBytes(dir.File("calc.plr"));
    EXPECT_NE(file.find(",Gap in the recording: no record from second 8 to second 308 (300 s)"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace replay_testing
