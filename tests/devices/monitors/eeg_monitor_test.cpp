#include "devices/monitors/eeg_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/monitors/monitor_readings.h"
#include "devices/monitors/test_eeg_monitor.h"
#include "platform/system_mode.h"

namespace {

using testing_support::MonitorBench;

struct SqiCase {
  std::string frame;
  float bis;
  float sef;
  float ratio;
  float emg;
  bool sqiOk;
  std::int16_t status;
};

TEST(EegMonitorTest, ValuesNeedASignalQualityOfFifteenPercent) {
  const std::vector<SqiCase> cases = {
      {"<40,12,5,100,30>", 40.0f, 12.0f, 5.0f, 30.0f, true, MonitorStatus::kOk},
      {"<40,12,5,15,30>", 40.0f, 12.0f, 5.0f, 30.0f, true, MonitorStatus::kOk},
      {"<40,12,5,14.9,30>", -1.0f, -1.0f, -1.0f, -1.0f, false, MonitorStatus::kLowSignalQuality},
      {"<40,12,5,0,30>", -1.0f, -1.0f, -1.0f, -1.0f, false, MonitorStatus::kLowSignalQuality},
  };
  for (const SqiCase& c : cases) {
    MonitorBench bench;
    ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
    bench.Receive(c.frame);
    ASSERT_EQ(bench.Poll(), CMonitorDriver::kNewValues) << c.frame;
    EXPECT_TRUE(bench.monitor->IsDataValid()) << c.frame;
    EXPECT_EQ(bench.monitor->GetBIS(), c.bis) << c.frame;
    EXPECT_EQ(bench.monitor->GetSEF(), c.sef) << c.frame;
    EXPECT_EQ(bench.monitor->GetSuppressionRatio(), c.ratio) << c.frame;
    EXPECT_EQ(bench.monitor->GetEMG(), c.emg) << c.frame;
    EXPECT_EQ(bench.monitor->IsSQIOk(), c.sqiOk) << c.frame;
    EXPECT_EQ(bench.monitor->GetMonitorStatus(), c.status) << c.frame;
  }
}

TEST(EegMonitorTest, DefaultsOfTheSecondLevel) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive("<40,12,5,80,30>");
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMEF(), -1.0f);  // only the A-1000 measures it
  EXPECT_EQ(bench.monitor->GetSQI(), 100.0f);
  bench.monitor->SetBisOffset(7.5f);
  EXPECT_EQ(bench.monitor->GetBisOffset(), 0.0f);
  EXPECT_EQ(bench.monitor->GetRevisionIndex(), 0);
  EXPECT_TRUE(bench.monitor->RevisionKnownEvent().IsSet());
  EXPECT_FALSE(bench.monitor->AuxiliaryDataEvent().IsSet());
}

class MonitorReadingsTest : public testing::Test {
 protected:
  void Connect(MonitorBench& bench) {
    ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  }

  MonitorReadings Recorded() const {
    MonitorReadings recorded;
    recorded.bis = 44.0f;
    recorded.sef_Hz = 13.0f;
    recorded.mef_Hz = 9.0f;
    recorded.emg_dB = 35.0f;
    recorded.sqi_percent = 88.0f;
    return recorded;
  }

  static constexpr std::uint32_t kReal = system_mode::kReal;
};

TEST_F(MonitorReadingsTest, SampleTakesNewValuesOnceAndZeroWithoutNewValues) {
  MonitorBench bench;
  Connect(bench);
  bench.Receive("<40,12,5,80,30>");
  bench.Poll();

  MonitorReadings sample;
  EXPECT_TRUE(TakeEegSample(kReal, *bench.monitor, Recorded(), sample));
  EXPECT_EQ(sample.bis, 40.0f);
  EXPECT_EQ(sample.sef_Hz, 12.0f);
  EXPECT_EQ(sample.mef_Hz, 0.0f);  // not an A-1000
  EXPECT_EQ(sample.emg_dB, 30.0f);

  EXPECT_FALSE(TakeEegSample(kReal, *bench.monitor, Recorded(), sample));
  EXPECT_EQ(sample.bis, 0.0f);
  EXPECT_EQ(sample.sef_Hz, 0.0f);
  EXPECT_EQ(sample.emg_dB, 0.0f);
  EXPECT_EQ(bench.monitor->GetBIS(), 40.0f);  // the monitor still shows its values
}

TEST_F(MonitorReadingsTest, AnA1000GivesMefAndNoEmg) {
  MonitorBench bench(0, CEegMonitor::kAspectA1000);
  Connect(bench);
  bench.Receive("<40,12,5,80,9.5>");
  bench.Poll();
  MonitorReadings sample;
  EXPECT_TRUE(TakeEegSample(kReal, *bench.monitor, Recorded(), sample));
  EXPECT_EQ(sample.mef_Hz, 9.5f);
  EXPECT_EQ(sample.emg_dB, 0.0f);
}

TEST_F(MonitorReadingsTest, SampleOfLowQualityDataCarriesTheAbsentValue) {
  MonitorBench bench;
  Connect(bench);
  bench.Receive("<40,12,5,10,30>");
  bench.Poll();
  MonitorReadings sample;
  EXPECT_TRUE(TakeEegSample(kReal, *bench.monitor, Recorded(), sample));
  EXPECT_EQ(sample.bis, -1.0f);
  EXPECT_EQ(sample.sef_Hz, -1.0f);
  EXPECT_EQ(sample.emg_dB, -1.0f);
}

TEST_F(MonitorReadingsTest, ReplayTakesTheRecordedValuesAndLeavesTheMonitorAlone) {
  for (const std::uint32_t mode : {system_mode::kTrack, system_mode::kCalculation}) {
    MonitorBench bench;
    Connect(bench);
    bench.Receive("<40,12,5,80,30>");
    bench.Poll();

    MonitorReadings sample;
    EXPECT_TRUE(TakeEegSample(mode | system_mode::kRunning, *bench.monitor, Recorded(), sample));
    EXPECT_EQ(sample.bis, 44.0f);
    EXPECT_EQ(sample.sef_Hz, 13.0f);
    EXPECT_EQ(sample.mef_Hz, 9.0f);
    EXPECT_EQ(sample.emg_dB, 35.0f);
    EXPECT_TRUE(bench.monitor->TakeNewData());

    MonitorReadings shown;
    ReadEegValues(mode, *bench.monitor, Recorded(), shown);
    EXPECT_EQ(shown.bis, 44.0f);
    EXPECT_EQ(shown.sqi_percent, 88.0f);
    EXPECT_EQ(shown.emg_dB, 35.0f);
  }
}

TEST_F(MonitorReadingsTest, DataLineValuesComeFromTheGettersInLiveModes) {
  MonitorBench bench;
  Connect(bench);
  bench.Receive("<40,12,5,80,30>");
  bench.Poll();
  MonitorReadings shown;
  ReadEegValues(system_mode::kSimulation, *bench.monitor, Recorded(), shown);
  EXPECT_EQ(shown.bis, 40.0f);
  EXPECT_EQ(shown.sef_Hz, 12.0f);
  EXPECT_EQ(shown.mef_Hz, -1.0f);
  EXPECT_EQ(shown.emg_dB, 30.0f);
  EXPECT_EQ(shown.sqi_percent, 100.0f);
  EXPECT_TRUE(bench.monitor->TakeNewData());  // reading for the view takes no sample
}

TEST(CombinedHeartRateTest, AnalgesiaMonitorStandsInOnlyForAZeroRate) {
  EXPECT_EQ(CombinedHeartRate(72.0f, 65.0f), 72.0f);
  EXPECT_EQ(CombinedHeartRate(0.0f, 65.0f), 65.0f);
  EXPECT_EQ(CombinedHeartRate(-1.0f, 65.0f), -1.0f);
}

}  // namespace
