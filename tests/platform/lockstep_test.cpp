#include "platform/lockstep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/semaphore.h"
#include "platform/virtual_clock.h"
#include "platform/worker_thread.h"

namespace {

using platform::Event;
using platform::LockstepParticipation;
using platform::Semaphore;
using platform::VirtualClock;
using platform::WorkerThread;

// What the participants did and at which session millisecond, in the order they did it.
class Log {
 public:
  explicit Log(VirtualClock& clock) : clock_(clock) {}
  void Write(const std::string& what) {
    std::lock_guard lock(mutex_);
    lines_.push_back(what + "@" + std::to_string(clock_.NowMs()));
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  VirtualClock& clock_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

std::unique_ptr<WorkerThread> Participant(VirtualClock& clock, std::string name,
                                          WorkerThread::Procedure body) {
  auto thread = std::make_unique<WorkerThread>(std::move(body), platform::ThreadPriority::kNormal,
                                               &clock, std::move(name));
  thread->Start();
  return thread;
}

// Three threads sleeping at their own pace, one of them computing between its sleeps.
std::vector<std::string> RunThreeSleepers() {
  VirtualClock clock;
  Log log(clock);
  std::vector<std::unique_ptr<WorkerThread>> threads;
  {
    const LockstepParticipation main(&clock, "test");
    const auto sleeper = [&](const std::string& name, std::uint32_t period, int turns) {
      return [&log, &clock, name, period, turns] {
        for (int i = 0; i < turns; ++i) {
          clock.SleepMs(period);
          log.Write(name);
        }
        return 0;
      };
    };
    threads.push_back(Participant(clock, "a", sleeper("a", 10, 3)));
    threads.push_back(Participant(clock, "b", sleeper("b", 15, 2)));
    threads.push_back(Participant(clock, "c", [&] {
      clock.SleepMs(10);
      volatile double sum = 0;
      for (int i = 0; i < 2'000'000; ++i) {
        sum = sum + i;  // computing holds time still
      }
      log.Write("c");
      return 0;
    }));
    for (auto& thread : threads) {
      EXPECT_TRUE(thread->Join(platform::kInfinite));
    }
    log.Write("joined");
  }
  return log.Lines();
}

TEST(Lockstep, ThreadsRunInAFixedOrderAndTimeJumpsToTheEarliestWakeUp) {
  const std::vector<std::string> expected = {"a@10", "c@10", "b@15",     "a@20",
                                             "a@30", "b@30", "joined@30"};
  for (int run = 0; run < 20; ++run) {
    ASSERT_EQ(RunThreeSleepers(), expected) << "run " << run;
  }
}

// A thread that sleeps in short steps while the others wait keeps its turn from step to step,
// but where its step ends at another thread's deadline, the one enrolled first goes first.
TEST(Lockstep, ShortSleepsMeetingADeadlineKeepTheEnrolmentOrder) {
  const struct {
    bool stepperFirst;
    std::vector<std::string> expected;
  } cases[] = {
      {true, {"step@3", "step@6", "step@9", "wait@9", "step@12"}},
      {false, {"step@3", "step@6", "wait@9", "step@9", "step@12"}},
  };
  for (const auto& c : cases) {
    VirtualClock clock;
    Log log(clock);
    std::vector<std::unique_ptr<WorkerThread>> threads;
    {
      const LockstepParticipation main(&clock, "test");
      const auto stepper = [&] {
        for (int i = 0; i < 4; ++i) {
          clock.SleepMs(3);
          log.Write("step");
        }
        return 0;
      };
      const auto waiter = [&] {
        clock.SleepMs(9);
        log.Write("wait");
        return 0;
      };
      threads.push_back(Participant(
          clock, "first",
          c.stepperFirst ? WorkerThread::Procedure(stepper) : WorkerThread::Procedure(waiter)));
      threads.push_back(Participant(
          clock, "second",
          c.stepperFirst ? WorkerThread::Procedure(waiter) : WorkerThread::Procedure(stepper)));
      for (auto& thread : threads) {
        EXPECT_TRUE(thread->Join(platform::kInfinite));
      }
    }
    EXPECT_EQ(log.Lines(), c.expected) << "stepper first: " << c.stepperFirst;
  }
}

TEST(Lockstep, SleepsOfSeveralThreadsOverlapInsteadOfAddingUp) {
  VirtualClock clock(0, 0xFFFFFFF0u);
  const LockstepParticipation main(&clock, "test");
  std::vector<std::unique_ptr<WorkerThread>> threads;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(Participant(clock, "sleeper", [&clock] {
      for (int s = 0; s < 1000; ++s) {
        clock.SleepMs(1);
      }
      return 0;
    }));
  }
  for (auto& thread : threads) {
    thread->Join(platform::kInfinite);
  }
  EXPECT_EQ(clock.NowMs(), 1000);
  EXPECT_EQ(clock.TickCountMs(), 0xFFFFFFF0u + 1000u);
  EXPECT_EQ(clock.WallSeconds(), 1);
}

TEST(Lockstep, TimedWaitsRunOnSessionTime) {
  VirtualClock clock;
  Log log(clock);
  Event event(false, false);
  Semaphore semaphore(0, 1);
  const LockstepParticipation main(&clock, "test");
  auto waiter = Participant(clock, "waiter", [&] {
    log.Write(event.Wait(500) ? "event" : "event timed out");
    log.Write(event.Wait(500) ? "event" : "event timed out");
    log.Write(semaphore.Wait(platform::kInfinite) ? "count" : "no count");
    return 0;
  });
  clock.SleepMs(200);
  event.Set();
  clock.SleepMs(1000);
  semaphore.Release();
  waiter->Join(platform::kInfinite);
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"event@200", "event timed out@700", "count@1200"}));
}

// A watch's alarm that the watched thread puts off at each sign of life: the watcher wakes
// only at the last deadline it was given, and a wait without a deadline keeps none.
TEST(Lockstep, AMovedDeadlineIsPutOffWithoutWakingTheWaiter) {
  VirtualClock clock;
  Log log(clock);
  Event event(false, false);
  std::atomic<platform::LockstepParticipant*> watcher{nullptr};
  const LockstepParticipation main(&clock, "test");
  auto watch = Participant(clock, "watch", [&] {
    watcher.store(platform::CurrentLockstepBinding().participant);
    log.Write(event.Wait(500) ? "event" : "timed out");
    log.Write(event.Wait(platform::kInfinite) ? "event" : "timed out");
    return 0;
  });
  clock.SleepMs(100);
  clock.MoveDeadline(*watcher.load(), clock.NowMs() + 500);
  clock.SleepMs(300);
  clock.MoveDeadline(*watcher.load(), clock.NowMs() + 500);
  clock.SleepMs(1000);
  clock.MoveDeadline(*watcher.load(), clock.NowMs() + 10);
  clock.SleepMs(100);
  event.Set();
  watch->Join(platform::kInfinite);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"timed out@900", "event@1500"}));
}

TEST(Lockstep, JoinWaitsOnSessionTime) {
  VirtualClock clock;
  const LockstepParticipation main(&clock, "test");
  auto worker = Participant(clock, "worker", [&clock] {
    clock.SleepMs(300);
    return 7;
  });
  EXPECT_FALSE(worker->Join(100));
  EXPECT_EQ(clock.NowMs(), 100);
  EXPECT_TRUE(worker->Join(platform::kInfinite));
  EXPECT_EQ(clock.NowMs(), 300);
  EXPECT_EQ(worker->ExitCode(), 7);
}

TEST(Lockstep, HeldTimeLetsTimedWaitsThroughWithoutMovingIt) {
  VirtualClock clock;
  Event never(true, false);
  std::atomic<int> turns{0};
  const LockstepParticipation main(&clock, "test");
  clock.HoldTime(true);
  auto worker = Participant(clock, "worker", [&] {
    for (int i = 0; i < 50; ++i) {
      clock.SleepMs(100);
      never.Wait(1000);
      ++turns;
    }
    return 0;
  });
  worker->Join(platform::kInfinite);
  EXPECT_EQ(turns.load(), 50);
  EXPECT_EQ(clock.NowMs(), 0);
  clock.HoldTime(false);
  clock.SleepMs(250);
  EXPECT_EQ(clock.NowMs(), 250);
}

TEST(Lockstep, AThreadThatNeverBlocksIsReportedByName) {
  VirtualClock clock;
  Event reported(true, false);
  std::string name;
  clock.SetStallReport(
      [&](std::string_view who, std::uint32_t) {
        name = std::string(who);
        reported.Set();
      },
      20);
  WorkerThread spinner(
      [&] {
        while (!reported.IsSet()) {
        }
        return 0;
      },
      platform::ThreadPriority::kNormal, &clock, "forgetful loop");
  spinner.Start();
  spinner.Join(platform::kInfinite);
  EXPECT_EQ(name, "forgetful loop");
  EXPECT_EQ(clock.NowMs(), 0);
}

}  // namespace
