#include "session/eeg_monitor_reading.h"

#include <gtest/gtest.h>

#include "devices/monitors/test_eeg_monitor.h"

namespace {

using testing_support::MonitorBench;

TEST(EegReadingTest, NoMonitorReadsAsNoValidData) {
  const EegReading reading = ReadEegReading(nullptr);
  EXPECT_EQ(reading.monitorType, EegReading::kNoMonitor);
  EXPECT_FALSE(reading.sqiOk);
  EXPECT_FALSE(reading.dataValid);
  EXPECT_EQ(reading.bis, -1.0f);
  EXPECT_EQ(reading.suppressionRatio_percent, -1.0f);
}

TEST(EegReadingTest, TakesTypeQualityValidityBisAndSuppressionFromTheMonitor) {
  struct Case {
    const char* frame;
    bool sqiOk;
    float bis;
    float ratio;
  };
  for (const Case& c :
       {Case{"<60,12,3,50,30>", true, 60.0f, 3.0f}, Case{"<60,12,3,10,30>", false, -1.0f, -1.0f}}) {
    SCOPED_TRACE(c.frame);
    MonitorBench bench(0, CEegMonitor::kAspectA1000);
    ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
    bench.Receive(c.frame);
    ASSERT_EQ(bench.Poll(), CMonitorDriver::kNewValues);

    const EegReading reading = ReadEegReading(bench.monitor.get());

    EXPECT_EQ(reading.monitorType, CEegMonitor::kAspectA1000);
    EXPECT_EQ(reading.sqiOk, c.sqiOk);
    EXPECT_TRUE(reading.dataValid);
    EXPECT_EQ(reading.bis, c.bis);
    EXPECT_EQ(reading.suppressionRatio_percent, c.ratio);
  }
}

TEST(EegReadingTest, SilentMonitorReadsAsNoData) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive("<60,12,3,50,30>");
  bench.Poll();
  bench.Advance(15001);
  bench.Poll();

  const EegReading reading = ReadEegReading(bench.monitor.get());

  EXPECT_EQ(reading.monitorType, CEegMonitor::kAspectA2000);
  EXPECT_FALSE(reading.dataValid);
  EXPECT_FALSE(reading.sqiOk);
  EXPECT_EQ(reading.bis, -1.0f);
}

}  // namespace
