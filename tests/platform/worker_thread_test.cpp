/*
 * Tests a thread object that is created without running, starts once and keeps the int its
 * function returns as the exit code. Until the thread has ended there is no exit code, and a join
 * before the start fails at once. Events hold a worker at a known point, so its running state can
 * be examined without a race. The tests of processor time and priority rely on the figures Linux
 * keeps for each thread.
 */
#include "platform/worker_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "platform/event.h"

namespace {

using platform::Event;
using platform::kInfinite;
using platform::ThreadPriority;
using platform::WorkerThread;

// Processor time of the calling thread in nanoseconds; time spent blocked does not count.
std::uint64_t OwnCpuTimeNs() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<std::uint64_t>(used.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(used.tv_nsec);
}

TEST(WorkerThread, CreatedSuspendedThenRunsToItsExitCode) {
  std::atomic<bool> ran{false};
  WorkerThread thread([&] {
    ran = true;
    return -14;
  });
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.ExitCode());
  EXPECT_FALSE(thread.Join(kInfinite));  // never started: nothing to wait for
  EXPECT_FALSE(ran);

  ASSERT_TRUE(thread.Start());
  // A second start is refused, and the function runs only once.
  EXPECT_FALSE(thread.Start());
  EXPECT_TRUE(thread.Join(kInfinite));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.ExitCode(), -14);
  // Joining again after the end succeeds at once, even with no time to wait.
  EXPECT_TRUE(thread.Join(0));
}

TEST(WorkerThread, TimedJoinLeavesARunningThreadRunning) {
  Event stop(true, false);
  WorkerThread thread([&] { return stop.Wait(kInfinite) ? 0 : 1; });
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  // The worker blocks until stop is set below, so this join can only time out.
  EXPECT_FALSE(thread.Join(20));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.ExitCode());

  stop.Set();
  EXPECT_TRUE(thread.Join(kInfinite));
  EXPECT_EQ(thread.ExitCode(), 0);
}

TEST(WorkerThread, DestructorWaitsForTheEnd) {
  std::atomic<bool> finished{false};
  {
    WorkerThread thread([&] {
      // Nobody sets this event, so the wait is a 20 ms pause that lets the scope end while the
      // worker is still busy. Without a waiting destructor, finished would still be false after
      // the scope.
      Event never(true, false);
      never.Wait(20);
      finished = true;
      return 0;
    });
    thread.Start();
  }
  EXPECT_TRUE(finished);
}

// The estimator's calculation effort: the processor time of that one thread, not the
// process's, while it runs and after it ended.
TEST(WorkerThread, CpuTimeIsThatOfTheThread) {
  constexpr std::uint64_t kBusyNs = 30'000'000;
  Event busyDone(true, false);
  Event stop(true, false);
  WorkerThread thread([&] {
    // Spins on processor time instead of the clock on the wall, so the full 30 ms are used even on
    // a loaded machine. The worker then blocks, which keeps it alive while it is measured.
    while (OwnCpuTimeNs() < kBusyNs) {
    }
    busyDone.Set();
    stop.Wait(kInfinite);
    return 0;
  });
  EXPECT_EQ(thread.CpuTime100ns(), 0u);
  const std::uint64_t ownBefore = OwnCpuTimeNs();
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(busyDone.Wait(kInfinite));
  const std::uint64_t whileRunning = thread.CpuTime100ns();
  // 30,000,000 ns are 300,000 units of 100 ns.
  EXPECT_GE(whileRunning, kBusyNs / 100);
  EXPECT_LT((OwnCpuTimeNs() - ownBefore) / 100, whileRunning);  // this thread only waited

  stop.Set();
  ASSERT_TRUE(thread.Join(kInfinite));
  // The total has to outlast the thread: it can be read after the join and no longer changes.
  const std::uint64_t final = thread.CpuTime100ns();
  EXPECT_GE(final, whileRunning);
  EXPECT_EQ(thread.CpuTime100ns(), final);
}

TEST(WorkerThread, LowestPriorityLowersOnlyThatThread) {
  // On Linux the nice value belongs to the thread, so the thread id selects whose value is read.
  const int ownNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  WorkerThread lowest([] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); },
                      ThreadPriority::kLowest);
  WorkerThread normal([] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
  ASSERT_TRUE(lowest.Start());
  ASSERT_TRUE(normal.Start());
  ASSERT_TRUE(lowest.Join(kInfinite));
  ASSERT_TRUE(normal.Join(kInfinite));
  // 19 is the weakest nice value on Linux. Each worker reads its own value and passes it out as
  // its exit code; the normal one has inherited that of the thread that started it.
  EXPECT_EQ(lowest.ExitCode(), 19);
  EXPECT_EQ(normal.ExitCode(), ownNice);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), ownNice);
}

}  // namespace
