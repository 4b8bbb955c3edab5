// The replay runner on its own, with a small fake of its session, on the lockstep clock: a short
// recording replayed in Track mode and in Calculation mode.
#include "session/replay/replay_runner.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "files/data_file.h"
#include "platform/lockstep.h"
#include "platform/recording_user_interface.h"
#include "platform/system_mode.h"
#include "platform/version.h"
#include "platform/view_codes.h"
#include "platform/virtual_clock.h"
#include "platform/worker_thread.h"
#include "testing/temp_dir.h"

namespace {

constexpr std::int64_t kWallStart = 1'000'000;

class FakeReplayHost final : public ReplayHost {
 public:
  explicit FakeReplayHost(platform::VirtualClock& clock) : clock_(clock) {}

  bool IsRunning() const override { return running.load(); }
  bool IsPaused() const override { return false; }
  bool IsFast() const override { return false; }
  platform::Event& GetStopEvent() override { return stop; }
  std::int32_t GetRelativeTime() const override {
    return static_cast<std::int32_t>(clock_.WallSeconds() - kWallStart + shifted.load());
  }
  void ShiftSessionClock(std::int32_t seconds) override { shifted.fetch_add(seconds); }
  std::uint32_t GetSystemMode() const override { return mode.load(); }
  void ApplyRecordedSystemMode(std::uint32_t recorded) override {
    mode.store((recorded & ~system_mode::kRunModeMask) | (mode.load() & system_mode::kRunModeMask));
  }
  void PostViewCode(int code) override {
    std::lock_guard lock(mutex);
    codes.push_back(code);
  }
  void TakeSample(std::int32_t now) override {
    std::lock_guard lock(mutex);
    samples.emplace_back(now, plasma.load());
  }
  void StoreData(std::int32_t now) override {
    std::lock_guard lock(mutex);
    stores.push_back(now);
    nextStore.store(now + kStoreInterval);
  }
  std::int32_t GetNextStoreTime() const override { return nextStore.load(); }
  void SetNextStoreTime(std::int32_t second) override { nextStore.store(second); }
  std::int32_t GetStoreInterval() const override { return kStoreInterval; }
  void WriteSessionLine(std::string_view text, int, bool) override {
    std::lock_guard lock(mutex);
    lines.emplace_back(text);
  }
  std::uint16_t SetUserString(PromptId, std::string_view text, int, bool, bool, double, double,
                              double) override {
    std::lock_guard lock(mutex);
    statusTexts.emplace_back(GetRelativeTime(), std::string(text));
    return 0;
  }
  void ShowMessage(std::string_view text) override {
    std::lock_guard lock(mutex);
    messages.emplace_back(text);
  }
  void SetDisplayConcentrations(float plasmaValue, float) override { plasma.store(plasmaValue); }
  void SetTargetConcentration(float value) override { target.store(value); }
  float GetClosedLoopTarget(std::size_t index) const override { return targets[index].load(); }
  void SetClosedLoopTarget(std::size_t index, float value) override { targets[index].store(value); }
  HillParameters GetActiveHillRow(int) const override { return HillParameters{}; }

  static constexpr std::int32_t kStoreInterval = 10;
  std::atomic<bool> running{true};
  platform::Event stop{true, false};
  std::atomic<std::int32_t> shifted{0};
  std::atomic<std::uint32_t> mode{0};
  std::atomic<std::int32_t> nextStore{0};
  std::atomic<float> plasma{0.0f};
  std::atomic<float> target{0.0f};
  std::array<std::atomic<float>, 11> targets{};
  std::mutex mutex;
  std::vector<int> codes;
  std::vector<std::pair<std::int32_t, float>> samples;  // (second, plasma concentration)
  std::vector<std::int32_t> stores;
  std::vector<std::string> lines;
  std::vector<std::pair<std::int32_t, std::string>> statusTexts;
  std::vector<std::string> messages;

 private:
  platform::VirtualClock& clock_;
};

// A version-2 data line: `plasma` in column 2, CPlasmaTarget (column 20) 3.00 and the BIS
// target (column 23) 55.00, 1.00 in the other columns up to 28; the state word C41.
std::string DataLine(int time, const std::string& plasma) {
  std::string line = "Pump," + std::to_string(time) + "," + plasma;
  for (int column = 3; column <= 28; ++column) {
    line += column == 20 ? ", 3.00" : column == 23 ? ",55.00" : ", 1.00";
  }
  return line + ",C41,,,,,,,,,,,,,,,,,\n";
}

class ReplayRunnerTest : public ::testing::Test {
 protected:
  ReplayRunnerTest() {
    const std::string name = dir.File("case.plr");
    {
      CDataFile file(nullptr, name, false, files::OverwritePolicy::Overwrite(), false, true);
      file.WriteLine(std::string(kVersionText) + ",RelativeTime,PlasmaConcentration\n");
      file.WriteLine(",seconds,ug/ml\n");
      file.WriteLine(DataLine(0, " 1.50"));
      file.WriteLine(DataLine(5, " 2.00"));
      file.WriteLine("Msg,12,Intubation \n");
      file.WriteLine(DataLine(30, " 2.50"));
    }
    EXPECT_EQ(runner.GetTrackReader().Open(name), TrackFileReader::kOk);
  }

  // Replays in run mode `mode` for 40 session seconds, then stops the session.
  int Replay(std::uint32_t mode) {
    host.mode.store(system_mode::kRunning | mode);
    const platform::LockstepParticipation main(&clock, "test");
    platform::WorkerThread loop([&] { return runner.Run(mode == system_mode::kCalculation); },
                                platform::ThreadPriority::kNormal, &clock, "replay loop");
    loop.Start();
    clock.SleepMs(40'000);
    host.running.store(false);
    host.stop.Set();
    loop.Join(platform::kInfinite);
    return *loop.ExitCode();
  }

  testing_support::TempDir dir;
  platform::VirtualClock clock{kWallStart};
  platform::RecordingUserInterface ui;
  FakeReplayHost host{clock};
  CReplayRunner runner{clock, &ui, host};
};

// Each record at the second the replay clock reaches its time, with its view code and a sample;
// the message as a status text; the recorded targets and state word (but for the run mode)
// become the session's; the end of the file is said once.
TEST_F(ReplayRunnerTest, TrackModeAppliesEachRecordAtItsSecond) {
  EXPECT_EQ(Replay(system_mode::kTrack), 0);
  const std::vector<std::pair<std::int32_t, float>> samples = {
      {0, 1.5f}, {5, 2.0f}, {12, 2.0f}, {30, 2.5f}};
  EXPECT_EQ(host.samples, samples);
  const std::vector<int> codes = {view_code::kRefreshAll, TrackRecord::kDataViewCode,
                                  TrackRecord::kDataViewCode, TrackRecord::kMessageViewCode,
                                  TrackRecord::kDataViewCode};
  EXPECT_EQ(host.codes, codes);
  ASSERT_EQ(host.statusTexts.size(), 1u);
  EXPECT_EQ(host.statusTexts[0], (std::pair<std::int32_t, std::string>(12, "Intubation ")));
  EXPECT_EQ(host.mode.load(), 0xCC1u);  // C41 with the Track run mode kept
  EXPECT_FLOAT_EQ(host.target.load(), 3.0f);
  EXPECT_FLOAT_EQ(host.GetClosedLoopTarget(2), 55.0f);
  EXPECT_TRUE(host.stores.empty());
  EXPECT_EQ(host.messages, std::vector<std::string>{std::string(TrackFileReader::kFinishedText)});
  EXPECT_FALSE(runner.IsTrackActive());
  EXPECT_FLOAT_EQ(runner.GetReplayedValues().bis, 1.0f);
}

// Calculation mode takes the recorded values but keeps its own targets and state word, and
// stores a line at each second past the store interval, after the records of that second.
TEST_F(ReplayRunnerTest, CalculationModeStoresEveryIntervalAndKeepsItsOwnTargets) {
  EXPECT_EQ(Replay(system_mode::kCalculation), 0);
  const std::vector<std::int32_t> stores = {1, 12, 23, 34};
  EXPECT_EQ(host.stores, stores);
  ASSERT_EQ(host.samples.size(), 4u);
  EXPECT_EQ(host.samples.back(), (std::pair<std::int32_t, float>(30, 2.5f)));
  const std::vector<int> codes = {view_code::kRefreshAll, view_code::kMonitorValues,
                                  view_code::kMonitorValues, view_code::kMonitorValues,
                                  view_code::kMonitorValues};
  EXPECT_EQ(host.codes, codes);
  EXPECT_EQ(host.mode.load(), system_mode::kRunning | system_mode::kCalculation);
  EXPECT_FLOAT_EQ(host.target.load(), 0.0f);
  EXPECT_FLOAT_EQ(host.GetClosedLoopTarget(2), 0.0f);
}

TEST_F(ReplayRunnerTest, AResetForgetsTheReplayedValuesAndClosesTheFile) {
  EXPECT_EQ(Replay(system_mode::kTrack), 0);
  runner.Reset();
  EXPECT_FLOAT_EQ(runner.GetReplayedValues().bis, 0.0f);
  EXPECT_FALSE(runner.GetTrackReader().IsOpen());
}

}  // namespace
