#include "cli/interrupt_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Each case runs in a child process of its own: the signals it sends go to the whole process,
// and no thread of the test program may be there to take them unblocked.
class InterruptWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A signal is seen, and a run that then ends in order is never cut short by the guard.
void InterruptAndEndInOrder() {
  std::atomic<bool> gaveUp{false};
  {
    cli::InterruptWatch watch(60000, [&gaveUp] { gaveUp.store(true); });
    if (watch.Interrupted()) {
      std::_Exit(2);
    }
    kill(getpid(), SIGTERM);
    while (!watch.Interrupted()) {
      std::this_thread::yield();
    }
  }
  std::_Exit(gaveUp.load() ? 3 : 0);
}

TEST_F(InterruptWatchTest, ASignalIsSeenAndARunThatEndsInOrderIsLeftAlone) {
  EXPECT_EXIT(InterruptAndEndInOrder(), ::testing::ExitedWithCode(0), "");
}

// The main thread never comes back (as when another thread's write holds the lockstep turn):
// once the grace period has run out the guard ends the process and says why.
void InterruptAStuckRun() {
  const cli::InterruptWatch watch(50);
  kill(getpid(), SIGINT);
  while (true) {
    pause();
  }
}

TEST_F(InterruptWatchTest, ARunThatDoesNotEndWithinTheGracePeriodIsEndedWithStatusOne) {
  EXPECT_EXIT(InterruptAStuckRun(), ::testing::ExitedWithCode(1),
              "the run does not end in order \\(a file write does not return\\)");
}

}  // namespace
