#include "platform/turn_signal.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using platform::TurnSignal;

TEST(TurnSignal, AGivenSignalIsTakenByTheNextWait) {
  TurnSignal::Look look;
  TurnSignal signal(look);
  signal.Give();
  signal.Await();
  signal.Give();
  signal.Give();  // two gifts before a wait are one signal
  signal.Await();
  EXPECT_EQ(look.lookers.load(), 0);
}

// Two threads hand a turn to and fro: every hand-over arrives, whether the waiter sleeps at
// once, looks first, or may not look because others do.
TEST(TurnSignal, EveryHandOverArrivesWithOrWithoutALook) {
  constexpr int kRounds = 2000;
  const struct {
    std::chrono::nanoseconds length;
    int mostLookers;
  } cases[] = {
      {std::chrono::nanoseconds::zero(), 0},
      {std::chrono::microseconds(50), 2},
      {std::chrono::microseconds(50), 0},
      {std::chrono::microseconds(1), 1},
  };
  for (const auto& c : cases) {
    TurnSignal::Look look;
    look.length = c.length;
    look.mostLookers = c.mostLookers;
    TurnSignal ping(look);
    TurnSignal pong(look);
    int seenByPartner = 0;
    std::thread partner([&] {
      for (int i = 0; i < kRounds; ++i) {
        ping.Await();
        ++seenByPartner;
        pong.Give();
      }
    });
    for (int i = 0; i < kRounds; ++i) {
      ping.Give();
      pong.Await();
      ASSERT_EQ(seenByPartner, i + 1);
    }
    partner.join();
    EXPECT_EQ(look.lookers.load(), 0);
  }
}

TEST(TurnSignal, NoLookOnOneProcessor) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  TurnSignal::Look confined;
  TurnSignal::SetLookForThisProcess(confined);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(confined.length, std::chrono::nanoseconds::zero());
  EXPECT_EQ(confined.mostLookers, 0);
  if (CPU_COUNT(&saved) >= 2) {
    TurnSignal::Look free;
    TurnSignal::SetLookForThisProcess(free);
    EXPECT_EQ(free.length, TurnSignal::kLookLength);
    EXPECT_EQ(free.mostLookers, std::min(CPU_COUNT(&saved) - 1, TurnSignal::kMostLookers));
  }
}

}  // namespace
