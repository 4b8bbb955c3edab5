#include "testing/fake_serial_line.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/lockstep.h"
#include "platform/virtual_clock.h"
#include "platform/worker_thread.h"

namespace {

using platform::FakeSerialLine;
using platform::FakeSerialLineProvider;
using platform::SerialLine;

std::string ReadAll(SerialLine& line) {
  std::uint8_t buffer[64];
  const std::size_t count = line.Read(buffer, sizeof buffer);
  return std::string(reinterpret_cast<const char*>(buffer), count);
}

std::size_t WriteText(SerialLine& line, const std::string& text) {
  return line.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 100);
}

class FakeSerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line.Open({}), SerialLine::kOk); }

  FakeSerialLine line;
};

TEST_F(FakeSerialLineTest, ChunksArriveOneAtATimeWhenNothingIsWaiting) {
  line.ScriptChunks({"AB", "C"});
  EXPECT_EQ(line.ChunksPending(), 2u);
  EXPECT_EQ(line.FetchAndClearErrors().bytesQueued, 2u);
  EXPECT_EQ(ReadAll(line), "AB");
  EXPECT_EQ(line.WaitForReceive(0), SerialLine::kWaitBytesWaiting);
  EXPECT_EQ(ReadAll(line), "C");
  EXPECT_EQ(ReadAll(line), "");
  EXPECT_EQ(line.WaitForReceive(0), SerialLine::kWaitTimedOut);
}

TEST_F(FakeSerialLineTest, TheResponderAnswersEachWrite) {
  line.SetResponder([](FakeSerialLine& device, std::string_view written) {
    if (written == "?") {
      device.QueueInput("!");
    }
  });
  EXPECT_EQ(WriteText(line, "?"), 1u);
  EXPECT_EQ(WriteText(line, "x"), 1u);
  EXPECT_EQ(ReadAll(line), "!");
  EXPECT_EQ(line.Writes(), (std::vector<std::string>{"?", "x"}));
  EXPECT_EQ(line.TakeWritten(), "?x");
  EXPECT_EQ(line.Written(), "");
}

TEST_F(FakeSerialLineTest, InjectedErrorsAreReportedOnce) {
  line.InjectLineErrors(platform::kLineErrorParity);
  line.InjectLineErrors(platform::kLineErrorOverrun);
  EXPECT_EQ(line.FetchAndClearErrors().errorFlags,
            platform::kLineErrorParity | platform::kLineErrorOverrun);
  EXPECT_EQ(line.FetchAndClearErrors().errorFlags, 0u);
}

TEST_F(FakeSerialLineTest, FailuresTheTestCanCause) {
  line.SetWriteFailure(true);
  EXPECT_EQ(WriteText(line, "abc"), 0u);
  EXPECT_EQ(line.Written(), "");
  line.SetWriteFailure(false);

  line.QueueInput("abc");
  line.SetGone(true);
  EXPECT_EQ(ReadAll(line), "");
  EXPECT_EQ(WriteText(line, "abc"), 0u);
  EXPECT_EQ(line.WaitForReceive(100), SerialLine::kWaitLineGone);

  line.Close();
  line.SetOpenResult(SerialLine::kCannotOpen);
  EXPECT_EQ(line.Open({}), SerialLine::kCannotOpen);
  line.SetOpenResult(SerialLine::kOk);
  EXPECT_EQ(line.Open({}), SerialLine::kOk);
  EXPECT_EQ(line.OpenCount(), 2);
}

TEST_F(FakeSerialLineTest, TheWaitObserverStandsInForTheTimeThatPasses) {
  std::vector<int> waits;
  line.SetWaitObserver([&](int timeout_ms) {
    waits.push_back(timeout_ms);
    if (waits.size() == 2) {
      line.QueueInput("late");
    }
  });
  EXPECT_EQ(line.WaitForReceive(5), SerialLine::kWaitTimedOut);
  EXPECT_EQ(line.WaitForReceive(7), SerialLine::kWaitBytesWaiting);
  EXPECT_EQ(waits, (std::vector<int>{5, 7}));
}

TEST_F(FakeSerialLineTest, BlockingWaitsEndWhenAnotherThreadFeeds) {
  line.SetBlockingWaits(true);
  std::thread device([this] { line.QueueInput("data"); });
  EXPECT_EQ(line.WaitForReceive(60000), SerialLine::kWaitBytesWaiting);
  device.join();
  EXPECT_EQ(ReadAll(line), "data");

  std::thread waker([this] { line.WakeWaiter(); });
  EXPECT_EQ(line.WaitForReceive(60000), SerialLine::kWaitWoken);
  waker.join();
}

// A receive thread on a virtual clock waits for the session's milliseconds: its time-out passes
// when session time reaches it, and bytes or a wake-up end the wait at the instant they come.
TEST_F(FakeSerialLineTest, BlockingWaitsOfALockstepThreadRunOnSessionTime) {
  line.SetBlockingWaits(true);
  platform::VirtualClock clock;
  std::vector<std::string> results;
  {
    const platform::LockstepParticipation test(&clock, "test");
    const auto wait = [&](int timeout_ms) {
      const int result = line.WaitForReceive(timeout_ms);
      results.push_back(std::to_string(result) + "@" + std::to_string(clock.NowMs()));
    };
    platform::WorkerThread receiver(
        [&] {
          wait(500);
          wait(5000);
          ReadAll(line);
          wait(5000);
          return 0;
        },
        platform::ThreadPriority::kNormal, &clock, "receiver");
    ASSERT_TRUE(receiver.Start());
    clock.SleepMs(800);
    line.QueueInput("data");
    clock.SleepMs(200);
    line.WakeWaiter();
    ASSERT_TRUE(receiver.Join(platform::kInfinite));
  }
  EXPECT_EQ(results, (std::vector<std::string>{"0@500", "1@800", "2@1000"}));
}

TEST(FakeSerialLineProviderTest, LinesOfOnePortShareOneExclusiveDevice) {
  FakeSerialLineProvider lines;
  std::unique_ptr<SerialLine> first = lines.CreateLine(2);
  std::unique_ptr<SerialLine> second = lines.CreateLine(2);
  ASSERT_EQ(first->Open({}), SerialLine::kOk);
  EXPECT_EQ(second->Open({}), SerialLine::kDeviceBusy);
  // The line that failed to open can neither use nor close the device.
  second->Close();
  EXPECT_TRUE(lines.Line(2).IsOpen());
  EXPECT_EQ(WriteText(*second, "no"), 0u);
  EXPECT_EQ(WriteText(*first, "yes"), 3u);
  EXPECT_EQ(lines.Line(2).Written(), "yes");

  first.reset();
  EXPECT_FALSE(lines.Line(2).IsOpen());
  EXPECT_EQ(second->Open({}), SerialLine::kOk);
  EXPECT_EQ(lines.CreatedCount(2), 2);

  lines.SetMissing(5, true);
  EXPECT_EQ(lines.CreateLine(5), nullptr);
}

}  // namespace
