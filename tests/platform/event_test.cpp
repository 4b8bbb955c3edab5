#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/semaphore.h"

namespace {

using platform::Event;
using platform::kInfinite;
using platform::Semaphore;

TEST(Event, AutoResetReleasesOneWaitThenResets) {
  Event event(false, true);
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.IsSet());  // looking takes nothing
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event event(true, false);
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.Wait(20));
}

// Two threads wait; `released` counts the waits that returned.
class EventWaitersTest : public ::testing::Test {
 protected:
  void StartWaiters(Event& event) {
    for (std::thread& waiter : waiters) {
      waiter = std::thread([&] {
        EXPECT_TRUE(event.Wait(kInfinite));
        released.Release();
      });
    }
  }
  void TearDown() override {
    for (std::thread& waiter : waiters) {
      waiter.join();
    }
  }

  Semaphore released{0, 2};
  std::thread waiters[2];
};

TEST_F(EventWaitersTest, AutoResetSetReleasesExactlyOneWaiter) {
  Event event(false, false);
  StartWaiters(event);
  event.Set();
  EXPECT_TRUE(released.Wait(kInfinite));
  EXPECT_FALSE(released.Wait(30));  // the other one still waits
  EXPECT_FALSE(event.IsSet());
  event.Set();
  EXPECT_TRUE(released.Wait(kInfinite));
}

TEST_F(EventWaitersTest, ManualResetSetReleasesEveryWaiter) {
  Event event(true, false);
  StartWaiters(event);
  event.Set();
  EXPECT_TRUE(released.Wait(kInfinite));
  EXPECT_TRUE(released.Wait(kInfinite));
  EXPECT_TRUE(event.IsSet());
}

}  // namespace
