/*
 * Tests waiting for several events and semaphores at once. WaitForAny returns the index of the
 * object that ended the wait and takes the signal of that one alone, so the order of the list
 * decides which wins when several are ready. Other threads give the signals where blocking is
 * tested, and a time-out of 0 serves to poll.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/semaphore.h"

namespace {

using platform::Event;
using platform::kInfinite;
using platform::kWaitFailed;
using platform::kWaitTimeout;
using platform::Semaphore;
using platform::Waitable;
using platform::WaitForAny;

// The pause makes it likely that the waiter is already blocked when the signal comes; the tests
// hold in either order.
void SetLater(Event& event) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  event.Set();
}

class WaitForAnyTest : public ::testing::Test {
 protected:
  // The first argument selects manual reset, the second the initial state. Only stop stays set
  // after a wait; the other two are cleared by the wait that takes them.
  Event sampleBis{false, false};
  Event stop{true, false};
  Event revisionKnown{false, false};
  Event* events[3] = {&sampleBis, &stop, &revisionKnown};
};

TEST_F(WaitForAnyTest, ReturnsTheIndexOfTheEventAnotherThreadSets) {
  std::thread setter(SetLater, std::ref(revisionKnown));
  EXPECT_EQ(WaitForAny(events, kInfinite), 2);
  setter.join();
  EXPECT_FALSE(revisionKnown.IsSet());  // auto-reset: taken by the wait

  std::thread stopper(SetLater, std::ref(stop));
  EXPECT_EQ(WaitForAny(events, kInfinite), 1);
  stopper.join();
  EXPECT_TRUE(stop.IsSet());  // manual-reset: stays set for every other waiter
}

TEST_F(WaitForAnyTest, LowestSetIndexWinsAndTheOthersKeepTheirState) {
  sampleBis.Set();
  revisionKnown.Set();
  // With 0 and 2 set, the first call returns 0 and clears only that event, so the second call
  // finds 2 still set.
  EXPECT_EQ(WaitForAny(events, 0), 0);
  EXPECT_FALSE(sampleBis.IsSet());
  EXPECT_TRUE(revisionKnown.IsSet());
  EXPECT_EQ(WaitForAny(events, 0), 2);
}

TEST_F(WaitForAnyTest, TimesOutWhenNothingIsSet) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForAny(events, 30), kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(WaitForAny(events, 0), kWaitTimeout);
}

TEST_F(WaitForAnyTest, RefusesAnEmptyListOrANullEntry) {
  EXPECT_EQ(WaitForAny(std::span<Event* const>(), kInfinite), kWaitFailed);
  Event* withNull[2] = {&stop, nullptr};
  // stop is set and comes first, so a result of 0 would mean that the wait took it before noticing
  // the null entry.
  stop.Set();
  EXPECT_EQ(WaitForAny(withNull, kInfinite), kWaitFailed);
}

TEST(WaitForAnyMixed, ChannelOrStopEvent) {
  Semaphore channel(0, 1);
  Event stop(true, false);
  // Events and semaphores share the base Waitable, so one list can mix them. With stop at index 0,
  // it wins over a count that is free at the same time.
  Waitable* objects[2] = {&stop, &channel};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.Release();
  });
  EXPECT_EQ(WaitForAny(objects, kInfinite), 1);
  releaser.join();
  EXPECT_FALSE(channel.TryWait());  // the wait took the count

  stop.Set();
  EXPECT_EQ(WaitForAny(objects, kInfinite), 0);
}

// Several threads waiting for a shared semaphore or a stop event: every released count is
// taken exactly once, none is lost between a try and a wait.
TEST(WaitForAnyMixed, NoCountIsLostOrTakenTwiceUnderContention) {
  constexpr int kCounts = 2000;
  Semaphore work(0, kCounts);
  Semaphore taken(0, kCounts);
  Event stop(true, false);
  Waitable* objects[2] = {&work, &stop};
  std::vector<std::thread> consumers;
  for (int i = 0; i < 4; ++i) {
    consumers.emplace_back([&] {
      // work comes first in the list, so a consumer goes on taking free counts and leaves the loop
      // only when it gets the index of stop.
      while (WaitForAny(objects, kInfinite) == 0) {
        taken.Release();
      }
    });
  }
  for (int i = 0; i < kCounts; ++i) {
    EXPECT_TRUE(work.Release());
  }
  int takenCount = 0;
  // The five-second limit turns a lost count into a failed comparison below instead of a test that
  // hangs.
  while (takenCount < kCounts && taken.Wait(5000)) {
    ++takenCount;
  }
  stop.Set();
  for (std::thread& consumer : consumers) {
    consumer.join();
  }
  EXPECT_EQ(takenCount, kCounts);
  // Checked after the joins, when no consumer can add to it any more: a count taken twice would
  // leave an extra one here.
  EXPECT_FALSE(taken.TryWait());
  EXPECT_FALSE(work.TryWait());
}

}  // namespace
