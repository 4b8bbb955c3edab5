/*
 * Tests a counting semaphore with a start count and a maximum: a wait takes one count, and a
 * release gives back one or more. No thread owns a count, so one thread may take it and another
 * release it.
 */
#include "platform/semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using platform::kInfinite;
using platform::Semaphore;

TEST(Semaphore, TakenOnOneThreadReleasedOnAnother) {
  Semaphore deviceLock(1, 1);
  std::thread pause([&] { EXPECT_TRUE(deviceLock.Wait(kInfinite)); });
  pause.join();
  EXPECT_FALSE(deviceLock.TryWait());  // held by the pause, whose thread has gone

  // The release may come before or after the wait below begins; either order hands over the count.
  std::thread resume([&] { EXPECT_TRUE(deviceLock.Release()); });
  EXPECT_TRUE(deviceLock.Wait(kInfinite));
  resume.join();
  EXPECT_FALSE(deviceLock.TryWait());
}

TEST(Semaphore, WaiterWakesWhenAnotherThreadReleases) {
  Semaphore channel(0, 1);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.Release();
  });
  EXPECT_TRUE(channel.Wait(kInfinite));
  releaser.join();
}

TEST(Semaphore, TimedWaitTimesOut) {
  Semaphore channel(0, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel.Wait(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_FALSE(channel.Wait(0));
}

TEST(Semaphore, ReleaseNeverExceedsTheMaximum) {
  Semaphore counts(0, 2);
  // A release that would pass the maximum is refused whole: 3 on top of 0 with a maximum of 2 adds
  // nothing, so Release(2) still fits afterwards.
  EXPECT_FALSE(counts.Release(3));
  EXPECT_FALSE(counts.Release(0));
  EXPECT_TRUE(counts.Release(2));
  EXPECT_FALSE(counts.Release());
  EXPECT_TRUE(counts.TryWait());
  EXPECT_TRUE(counts.TryWait());
  EXPECT_FALSE(counts.TryWait());
}

TEST(Semaphore, OutOfRangeConstructionIsBroughtIntoRange) {
  Semaphore tooMany(5, 1);
  EXPECT_TRUE(tooMany.TryWait());
  EXPECT_FALSE(tooMany.TryWait());
  EXPECT_TRUE(tooMany.Release());
  EXPECT_FALSE(tooMany.Release());

  // The start count -3 is raised to 0 and the maximum 0 to 1, so exactly one release fits.
  Semaphore negative(-3, 0);
  EXPECT_FALSE(negative.TryWait());
  EXPECT_TRUE(negative.Release());
  EXPECT_FALSE(negative.Release());
}

}  // namespace
