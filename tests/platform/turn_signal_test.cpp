#include "platform/turn_signal.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <limits>
#include <optional>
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
// once, looks first, may not look because others do, or sleeps at once for a while because the
// machine was found loaded.
TEST(TurnSignal, EveryHandOverArrivesWithOrWithoutALook) {
  constexpr int kRounds = 2000;
  const struct {
    std::chrono::nanoseconds length;
    int mostLookers;
    int waitsWithoutLook;
  } cases[] = {
      {std::chrono::nanoseconds::zero(), 0, 0}, {std::chrono::microseconds(50), 2, 0},
      {std::chrono::microseconds(50), 0, 0},    {std::chrono::microseconds(1), 1, 0},
      {std::chrono::microseconds(50), 2, 1500},  // a loaded machine was seen a moment ago
  };
  for (const auto& c : cases) {
    TurnSignal::Look look;
    look.length = c.length;
    look.mostLookers = c.mostLookers;
    look.waitsWithoutLook = c.waitsWithoutLook;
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

TEST(TurnSignal, WaitersLookOnlyWhereProcessorsStandIdle) {
  const struct {
    int processors;
    std::optional<double> load;
    int lookers;
  } cases[] = {
      {1, 0.0, 0},
      {2, 0.0, 1},
      {2, 0.3, 0},
      {4, 0.5, 2},
      {16, 0.2, 3},
      {16, 12.5, 2},
      {16, 14.2, 0},
      {16, 40.0, 0},
      {16, -1.0, 3},
      {16, std::nullopt, 0},
      {16, std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TurnSignal::LookersFor(c.processors, c.load), c.lookers)
        << c.processors << " processors, load " << c.load.value_or(-99);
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
}

}  // namespace
