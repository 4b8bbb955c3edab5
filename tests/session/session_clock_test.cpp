// The session clock on its own, with a small fake of its session, on the lockstep clock: session
// seconds, the shifts of fast mode and of a replay's pause, the timer's ticks and the step
// watch beside a control loop that comes late.
#include "session/session_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/lockstep.h"
#include "platform/virtual_clock.h"
#include "platform/worker_thread.h"

namespace {

class FakeClockHost final : public SessionClockHost {
 public:
  bool IsRunning() const override { return running.load(); }
  bool IsFast() const override { return fast.load(); }
  platform::Event& GetStopEvent() override { return stop; }
  bool TellPumpStepLate(std::int32_t lateSeconds, std::int32_t now) override {
    std::lock_guard lock(mutex);
    pumpTold.emplace_back(now, lateSeconds);
    return lateSeconds >= pumpStopsAfter;
  }
  void WriteErrorText(std::string_view text) override {
    std::lock_guard lock(mutex);
    errors.emplace_back(text);
  }
  std::uint16_t SetUserString(PromptId id, std::string_view text, int, bool, bool, double, double,
                              double) override {
    std::lock_guard lock(mutex);
    prompts.emplace_back(id, std::string(text));
    return 0;
  }

  std::atomic<bool> running{true};
  std::atomic<bool> fast{false};
  platform::Event stop{true, false};
  std::int32_t pumpStopsAfter = 1000;
  std::mutex mutex;
  std::vector<std::pair<std::int32_t, std::int32_t>> pumpTold;  // (second, seconds late)
  std::vector<std::string> errors;
  std::vector<std::pair<PromptId, std::string>> prompts;
};

class SessionClockTest : public ::testing::Test {
 protected:
  // A control loop beside the watch (started first, as the session starts them): a step at
  // each of seconds 0..`last`, except that the step of second `heldAt` takes `heldFor` seconds.
  // Then the session stops.
  void RunLoop(std::int32_t last, std::int32_t heldAt, std::int32_t heldFor) {
    const platform::LockstepParticipation main(&clock, "test");
    sessionClock.Start();
    sessionClock.BeginSteps();
    platform::WorkerThread loop(
        [&] {
          std::int32_t previous = -1;
          for (std::int32_t second = 0; second <= last;) {
            sessionClock.WatchControlStep(second, previous, 0);
            if (second == heldAt) {
              clock.SleepMs(static_cast<std::uint32_t>(heldFor) * 1000);
            }
            sessionClock.StepCompleted(second);
            previous = second;
            clock.SleepMs(sessionClock.MsUntilSecond(second + 1));
            second = sessionClock.GetRelativeTime();
          }
          host.running.store(false);
          host.stop.Set();
          return 0;
        },
        platform::ThreadPriority::kNormal, &clock, "control loop");
    platform::WorkerThread watch([this] { return sessionClock.RunStepWatch(); },
                                 platform::ThreadPriority::kNormal, &clock, "step watch");
    loop.Start();
    watch.Start();
    loop.Join(platform::kInfinite);
    watch.Join(platform::kInfinite);
  }

  platform::VirtualClock clock{1'000'000};
  FakeClockHost host;
  CSessionClock sessionClock{clock, host};
};

TEST_F(SessionClockTest, SessionTimeCountsFromTheStartAndShiftsBothWays) {
  const platform::LockstepParticipation main(&clock, "test");
  clock.SleepMs(5000);
  EXPECT_EQ(sessionClock.GetRelativeTime(), 0);  // before the start
  sessionClock.Start();
  clock.SleepMs(7000);
  EXPECT_EQ(sessionClock.GetRelativeTime(), 7);
  sessionClock.Shift(10);  // fast mode
  EXPECT_EQ(sessionClock.GetRelativeTime(), 17);
  sessionClock.Shift(-4);  // the resume of a replay paused for 4 s
  EXPECT_EQ(sessionClock.GetRelativeTime(), 13);
  clock.SleepMs(500);
  EXPECT_EQ(sessionClock.MsUntilSecond(15), 1500u);
  EXPECT_EQ(sessionClock.MsUntilSecond(13), 0u);
  sessionClock.Reset();
  EXPECT_EQ(sessionClock.GetRelativeTime(), 0);
}

TEST_F(SessionClockTest, TheTimerTicksOnlyWhileStarted) {
  EXPECT_FALSE(sessionClock.TimerTick().has_value());
  sessionClock.StartTimer();
  EXPECT_EQ(sessionClock.TimerTick(), std::optional<std::uint16_t>(1));
  EXPECT_EQ(sessionClock.TimerTick(), std::optional<std::uint16_t>(2));
  sessionClock.StopTimer();
  EXPECT_FALSE(sessionClock.TimerTick().has_value());
  sessionClock.StartTimer();
  EXPECT_EQ(sessionClock.TimerTick(), std::optional<std::uint16_t>(3));
  sessionClock.Reset();
  EXPECT_FALSE(sessionClock.IsTimerStarted());
}

// Steps that all come in time: the watch says nothing and never bothers the pump.
TEST_F(SessionClockTest, StepsInTimeAreNeitherOverdueNorLate) {
  RunLoop(120, -1, 0);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(host.pumpTold.empty());
  EXPECT_EQ(sessionClock.GetLateControlSteps(), 0);
  EXPECT_EQ(sessionClock.GetCompletedSecond(), 120);
}

// The step of second 10 takes 10 s: at second 12 it is overdue by 2 s, which the watch says
// once; it tells the pump at that second and at each one after until the step is done; the
// loop then says how late the next step came.
TEST_F(SessionClockTest, AStepHeldUpIsOverdueAtTheSecondItIsLateByTwoAndLateWhenItComes) {
  RunLoop(30, 10, 10);
  const std::vector<std::string> expectedErrors = {
      "Infusion step overdue by 2 s: the session is held up. Time 12\n",
      "Infusion step late by 9 s: the session was held up. 9 s of control lost. Time 20\n"};
  EXPECT_EQ(host.errors, expectedErrors);
  std::vector<std::pair<std::int32_t, std::int32_t>> expectedPump;
  for (std::int32_t second = 12; second <= 19; ++second) {
    expectedPump.emplace_back(second, second - 10);
  }
  expectedPump.emplace_back(20, 9);  // the late step itself
  EXPECT_EQ(host.pumpTold, expectedPump);
  ASSERT_EQ(host.prompts.size(), 2u);
  EXPECT_EQ(host.prompts[0].first, PromptId::kControlStepOverdue);
  EXPECT_EQ(host.prompts[1].first, PromptId::kControlStepLate);
  EXPECT_EQ(sessionClock.GetLateControlSteps(), 1);
  EXPECT_EQ(sessionClock.GetLongestLateSeconds(), 9);
}

// A pump that stopped on the watch's word is named as stopped in the late step's report, and
// the watch asks it no more once it has stopped.
TEST_F(SessionClockTest, APumpStoppedByTheWatchIsNamedInTheLateReport) {
  host.pumpStopsAfter = 4;
  RunLoop(30, 10, 10);
  ASSERT_EQ(host.errors.size(), 2u);
  EXPECT_EQ(host.errors[1],
            "Infusion step late by 9 s: the session was held up and the pump was stopped. 9 s of "
            "control lost. Time 20\n");
  const std::vector<std::pair<std::int32_t, std::int32_t>> expectedPump = {
      {12, 2}, {13, 3}, {14, 4}, {20, 9}};
  EXPECT_EQ(host.pumpTold, expectedPump);
}

// Fast mode moves the clock by whole steps on purpose: a step that takes long then is no one's
// concern.
TEST_F(SessionClockTest, InFastModeNoStepIsOverdue) {
  host.fast.store(true);
  RunLoop(30, 10, 10);
  ASSERT_EQ(host.errors.size(), 1u);  // the loop's own report of the late step
  EXPECT_EQ(host.errors[0].rfind("Infusion step late by 9 s", 0), 0u);
  ASSERT_EQ(host.pumpTold.size(), 1u);
  EXPECT_EQ(host.pumpTold[0], (std::pair<std::int32_t, std::int32_t>(20, 9)));
}

}  // namespace
