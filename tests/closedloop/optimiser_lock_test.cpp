#include "closedloop/optimiser_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "closedloop/amoeba.h"
#include "closedloop/powell.h"
#include "closedloop/recorded_objective.h"

namespace {

using minimiser_test::RecordedObjective;

// What the two minimising threads tell each other and the test, and the order in which their
// objectives were called ('A' for the first minimisation, 'B' for the second).
class Rendezvous {
 public:
  void Record(char who) {
    std::lock_guard<std::mutex> guard(mutex_);
    order_ += who;
  }
  void Signal(bool& flag) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      flag = true;
    }
    changed_.notify_all();
  }
  // Waits for the flag; the generous limit only keeps a broken lock from hanging the test.
  bool WaitFor(const bool& flag) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [&flag] { return flag; });
  }
  std::string Order() {
    std::lock_guard<std::mutex> guard(mutex_);
    return order_;
  }

  bool firstInside = false;
  bool secondWaiting = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string order_;
};

TEST(OptimiserLock, ASecondMinimisationWaitsUntilTheFirstHasEnded) {
  COptimiserLock lock;
  Rendezvous rendezvous;
  bool secondSeenWaiting = false;

  // The first minimisation stops in its first evaluation until the second is known to wait
  // for the lock: the lock asks a waiting minimisation's stop request while it is busy.
  RecordedObjective first;
  first.function = minimiser_test::Bowl;
  first.afterCall = [&](int calls) {
    rendezvous.Record('A');
    if (calls == 1) {
      rendezvous.Signal(rendezvous.firstInside);
      secondSeenWaiting = rendezvous.WaitFor(rendezvous.secondWaiting);
    }
  };
  RecordedObjective second;
  second.function = minimiser_test::Bowl;
  second.afterCall = [&](int) { rendezvous.Record('B'); };

  int firstResult = -1;
  std::thread firstThread([&] {
    const MinimiserCall call{lock, nullptr, {}};
    CFloatVector p(1, 2);
    CFloatMatrix xi(1, 2, 1, 2);
    xi[1][1] = xi[2][2] = 1.0f;
    std::int16_t iterations = 0;
    float fret = 0;
    firstResult =
        powell(call, p, xi, 2, 1.0e-5f, iterations, fret, RecordedObjective::Call, &first);
  });
  ASSERT_TRUE(rendezvous.WaitFor(rendezvous.firstInside));

  int secondResult = -1;
  std::thread secondThread([&] {
    const MinimiserCall call{lock, nullptr, [&] {
                               rendezvous.Signal(rendezvous.secondWaiting);
                               return false;
                             }};
    CFloatMatrix simplex(1, 3, 1, 2);
    CFloatVector values(1, 3);
    simplex[2][1] = simplex[3][2] = 1.0f;
    for (int i = 1; i <= 3; ++i) {
      values[i] = minimiser_test::Bowl(simplex[i]);
    }
    std::int16_t nfunk = 0;
    secondResult =
        amoeba(call, simplex, values, 2, 1.0e-6f, RecordedObjective::Call, &second, nfunk);
  });
  firstThread.join();
  secondThread.join();

  EXPECT_TRUE(secondSeenWaiting);
  EXPECT_EQ(firstResult, minimiser_result::kMinimumFound);
  EXPECT_EQ(secondResult, minimiser_result::kMinimumFound);
  const std::string order = rendezvous.Order();
  EXPECT_EQ(order, std::string(static_cast<std::size_t>(first.calls), 'A') +
                       std::string(static_cast<std::size_t>(second.calls), 'B'));
  EXPECT_GT(second.calls, 0);
}

}  // namespace
