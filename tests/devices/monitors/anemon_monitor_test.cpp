#include "devices/monitors/anemon_monitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/monitors/monitor_readings.h"
#include "files/data_file.h"
#include "platform/system_mode.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::FakeSession;

const std::string kGoodLine = "045\t052\t072\t0000\tEVT1\r\n";

std::string Checked(const std::string& text) {
  return text.substr(0, text.size() - 1) + "\t" + static_cast<char>(CDataFile::Checksum(text)) +
         "\r\n";
}

std::string Line(int index, int trend, int heartRate, const std::string& event = "EVT1") {
  char text[64];
  std::snprintf(text, sizeof text, "%03d\t%03d\t%03d\t0000\t%s\r\n", index, trend, heartRate,
                event.c_str());
  return text;
}

struct AnemonBench {
  static constexpr int kPort = 3;

  AnemonBench() {
    monitor = std::make_unique<CAnemonMonitor>(&lines, &session.Ui(), session.Clock());
    monitor->SetBaseFileName(dir.File("case"));
  }

  platform::FakeSerialLine& Port() { return lines.Line(kPort); }
  void Open() { monitor->OpenPortByNumber(kPort, CAnemonMonitor::BaudOfSpeedIndex(1), 2, 8, 0, 0); }
  int Connect() {
    Open();
    session.QueueButton1(PromptId::kMonitorConnectionWarning);
    return monitor->Connect(session);
  }
  void Receive(const std::string& bytes) { Port().QueueInput(bytes); }
  std::uint16_t Poll() { return monitor->CheckForData(true, session.GetRelativeTime()); }
  void Advance(std::uint32_t ms) { session.Clock().Advance(ms); }
  std::string DataFileBytes() const { return testing_support::ReadFileBytes(dir.File("case.anm")); }
  std::string DumpFileBytes() const { return testing_support::ReadFileBytes(dir.File("case.mmm")); }

  testing_support::TempDir dir;
  FakeSession session;
  platform::FakeSerialLineProvider lines;
  std::unique_ptr<CAnemonMonitor> monitor;
};

TEST(AnemonMonitorTest, ClosedPortReadsZeroAndIsSkipped) {
  AnemonBench bench;
  CAnemonMonitor& monitor = *bench.monitor;
  std::string text;
  EXPECT_EQ(monitor.GetStatus(text), SerialError::kInvalidPort);
  EXPECT_EQ(monitor.GetMonitorStatus(), MonitorStatus::kSetupError);
  EXPECT_EQ(monitor.CheckForData(true, 1), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(monitor.Connect(bench.session), CMonitorDriver::kNotConnected);
  EXPECT_FALSE(monitor.IsDataValid());
  EXPECT_TRUE(bench.session.Prompts().empty());

  MonitorReadings readings;
  readings.analgesiaIndex = readings.analgesiaTrend = readings.heartRate_per_min = -1.0f;
  ReadAnemonValues(0, monitor, MonitorReadings{}, readings);
  EXPECT_EQ(readings.analgesiaIndex, 0.0f);
  EXPECT_EQ(readings.analgesiaTrend, 0.0f);
  EXPECT_EQ(readings.heartRate_per_min, 0.0f);
  MonitorReadings sample;
  EXPECT_FALSE(TakeAnemonSample(0, monitor, MonitorReadings{}, sample));
  monitor.WriteDataLine(1);
  EXPECT_TRUE(bench.DataFileBytes().empty());
}

TEST(AnemonMonitorTest, SpeedIndexGivesTheBaudRate) {
  const std::vector<long> expected = {9600, 19200, 38400, 57600, 115200};
  for (int index = 0; index < 5; ++index) {
    EXPECT_EQ(CAnemonMonitor::BaudOfSpeedIndex(index), expected[static_cast<std::size_t>(index)]);
  }
  EXPECT_EQ(CAnemonMonitor::BaudOfSpeedIndex(5), 0);
  EXPECT_EQ(CAnemonMonitor::BaudOfSpeedIndex(-1), 0);
}

TEST(AnemonMonitorTest, ConnectionShowsTheWarningAndWritesTheFileHeads) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  EXPECT_EQ(bench.Port().LastSettings().baud, 19200);
  EXPECT_EQ(bench.Port().LastSettings().parity, 2);
  const std::vector<testing_support::PromptCall> prompts = bench.session.Prompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text,
            "WARNING, regarding ANEMON I monitor: the acquired data areonly available for logging "
            "purpose and data acquisition. No check is made on the serial connections quality or "
            "incoming string validity.Since it is not possible to display detailed monitor errors "
            "and warningsyou should check monitor display for DETAILED information.");
  EXPECT_EQ(prompts[0].type, 1);
  EXPECT_TRUE(prompts[0].waitForAnswer);
  EXPECT_GE(bench.Port().PurgeInputCount(), 1);
  EXPECT_GE(bench.Port().PurgeOutputCount(), 1);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.DataFileBytes(),
            Checked(std::string(CDataFile::kHeaderText) + "\n") +
                Checked("PELORAN application Anemon data file. Version 3.28 -  19th of october "
                        "2001 \n") +
                Checked(",Time,HR,AnalgesiaIndexTrend,CurrentAnalgesiaIndex,Event\n") +
                Checked(",Seconds,1/min,,\n"));
  EXPECT_EQ(bench.DumpFileBytes(),
            "PELORAN application Anemon dump data file. Version 3.28 -  19th of october 2001 \n");
  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kNotConnected);
  EXPECT_TRUE(bench.Port().Written().empty());
}

TEST(AnemonMonitorTest, ClosingDuringTheWarningStopsTheConnection) {
  AnemonBench bench;
  bench.Open();
  bench.session.QueueClose(PromptId::kMonitorConnectionWarning);
  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kConnectStopped);
  EXPECT_TRUE(bench.DataFileBytes().empty());
}

TEST(AnemonMonitorTest, AcceptedLineReachesTheSampleAndTheDataLine) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  const std::size_t head = bench.DataFileBytes().size();
  bench.Advance(250);
  bench.Receive(kGoodLine);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetCurrentAnalgesiaIndex(), 45.0f);
  EXPECT_EQ(bench.monitor->GetAnalgesiaIndexTrend(), 52.0f);
  EXPECT_EQ(bench.monitor->GetHeartRate(), 72.0f);
  EXPECT_EQ(bench.monitor->GetEvent().View(), "EVT1");
  EXPECT_EQ(bench.monitor->GetLastDataTime(), 250u);
  EXPECT_EQ(bench.monitor->GetLastValidMessageTime(), 250u);

  MonitorReadings sample;
  EXPECT_TRUE(TakeAnemonSample(system_mode::kReal, *bench.monitor, MonitorReadings{}, sample));
  EXPECT_EQ(sample.analgesiaIndex, 45.0f);
  EXPECT_EQ(sample.analgesiaTrend, 52.0f);
  // No new line since: the next sample holds 0.
  EXPECT_FALSE(TakeAnemonSample(system_mode::kReal, *bench.monitor, MonitorReadings{}, sample));
  EXPECT_EQ(sample.analgesiaIndex, 0.0f);
  EXPECT_EQ(sample.analgesiaTrend, 0.0f);

  bench.monitor->WriteDataLine(12);
  EXPECT_EQ(bench.DataFileBytes().substr(head), Checked(",12,72.00,52.00,45.00,EVT1\n"));
}

TEST(AnemonMonitorTest, EventEndingInCarriageReturnIsLoggedWithoutADoubledLineEnd) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  const std::size_t head = bench.DataFileBytes().size();
  bench.Receive("100\t090\t065\t000000\tAB\r\n");
  ASSERT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetEvent().View(), "AB\r");
  bench.monitor->WriteDataLine(3);
  EXPECT_EQ(bench.DataFileBytes().substr(head), Checked(",3,65.00,90.00,100.00,AB\n"));
}

TEST(AnemonMonitorTest, RefusedLinesRaiseTheirStatusAndLeaveTheValues) {
  struct Case {
    const char* what;
    std::string line;
    std::uint16_t result;
    std::int16_t status;
  };
  const std::vector<Case> cases = {
      {"heart rate 000", Line(45, 52, 0), CAnemonMonitor::kValueTooLow,
       MonitorStatus::kNoStringReceived},
      {"heart rate 301", Line(45, 52, 301), CAnemonMonitor::kValueTooHigh,
       MonitorStatus::kNoStringReceived},
      {"index 301", Line(301, 52, 72), CAnemonMonitor::kValueTooHigh,
       MonitorStatus::kNoStringReceived},
      {"five TABs", "045\t052\t072\t0000\tEV\tT1\r\n", CAnemonMonitor::kFormatError,
       MonitorStatus::kReceiveError},
      {"no CR", "045\t052\t072\t0000\tEVT1xx\n", CAnemonMonitor::kFormatError,
       MonitorStatus::kReceiveError},
      {"NUL inside",
       std::string("045\t052\t0\0"
                   "72\t0000\tEVT1\r\n",
                   24),
       CAnemonMonitor::kFormatError, MonitorStatus::kReceiveError},
  };
  for (const Case& c : cases) {
    AnemonBench bench;
    ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
    bench.Receive(Line(100, 90, 60));
    ASSERT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
    bench.monitor->TakeNewData();
    bench.Receive(c.line);
    EXPECT_EQ(bench.Poll(), c.result) << c.what;
    EXPECT_EQ(bench.monitor->GetMonitorStatus(), c.status) << c.what;
    EXPECT_EQ(bench.monitor->GetCurrentAnalgesiaIndex(), 100.0f) << c.what;
    EXPECT_EQ(bench.monitor->GetHeartRate(), 60.0f) << c.what;
    EXPECT_FALSE(bench.monitor->TakeNewData()) << c.what;
    EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize) << c.what;
    // The next good line is read and clears the status.
    bench.Receive(kGoodLine);
    EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues) << c.what;
    EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk) << c.what;
  }
}

// A line feed at or before position 17 ends a line too short to be a reading. It is refused
// whole at once: it neither merges with the line after it nor holds that line up.
TEST(AnemonMonitorTest, ShortLineIsRefusedWholeAndTheNextLineIsRead) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  bench.Receive("045\t52\t72\t00\tEVT\r\n" + Line(120, 110, 80, "NEXT"));
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetCurrentAnalgesiaIndex(), 120.0f);
  EXPECT_EQ(bench.monitor->GetAnalgesiaIndexTrend(), 110.0f);
  EXPECT_EQ(bench.monitor->GetHeartRate(), 80.0f);
  EXPECT_EQ(bench.monitor->GetEvent().View(), "NEXT");
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);

  // Alone, it is dropped at once, not after seconds of silence.
  bench.Receive("12\t5\r\n");
  EXPECT_EQ(bench.Poll(), CAnemonMonitor::kFormatError);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
}

TEST(AnemonMonitorTest, OneAcceptedLinePerCallAndRefusedOnesBeforeItInTheSameCall) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  bench.Receive("garbage without tabs\r\n" + Line(10, 20, 70) + Line(11, 21, 71));
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetCurrentAnalgesiaIndex(), 10.0f);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetCurrentAnalgesiaIndex(), 11.0f);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
}

TEST(AnemonMonitorTest, PartialLineWaitsThenGoesAfterSevenSecondsOfSilence) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  bench.Receive("045\t052\t07");
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
  bench.Advance(100);
  bench.Receive("2\t0000\tEVT1\r\n");  // completed in a later read
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetHeartRate(), 72.0f);

  bench.Receive("099\t099\t09");
  bench.Poll();
  bench.Advance(7000);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize - 10);
  bench.Advance(1);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  // The late rest of that line does not complete it.
  bench.Receive("9\t0000\tLATE\r\n");
  EXPECT_EQ(bench.Poll(), CAnemonMonitor::kFormatError);
  EXPECT_EQ(bench.monitor->GetHeartRate(), 72.0f);
}

TEST(AnemonMonitorTest, OverlongLineIsDroppedWithItsTail) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  // One line of 8000 bytes whose end looks like a reading.
  bench.Receive(std::string(8000, 'x') + Line(99, 99, 99, "TAIL") + Line(45, 52, 72));
  std::uint16_t result = CMonitorDriver::kNotSetUp;
  for (int call = 0; call < 5 && result != CMonitorDriver::kNewValues; ++call) {
    result = bench.Poll();
  }
  EXPECT_EQ(result, CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetCurrentAnalgesiaIndex(), 45.0f);
  EXPECT_EQ(bench.monitor->GetEvent().View(), "EVT1");
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
}

TEST(AnemonMonitorTest, SilenceMakesTheDeviceNotFoundEveryFifteenSeconds) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  bench.Receive(kGoodLine);
  ASSERT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  const std::size_t written = bench.DataFileBytes().size();

  bench.Advance(15000);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_TRUE(bench.monitor->IsDataValid());
  bench.Advance(1);
  bench.monitor->CheckForData(false, 0);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kDeviceNotFound);
  EXPECT_EQ(bench.monitor->GetLastValidMessageTime(), 15001u);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  bench.monitor->WriteDataLine(16);
  EXPECT_EQ(bench.DataFileBytes().size(), written);
  // The values stay readable for the session line.
  EXPECT_EQ(bench.monitor->GetHeartRate(), 72.0f);

  bench.Receive(Line(45, 52, 0));  // a lesser condition does not lower the status
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kDeviceNotFound);
  bench.Receive(kGoodLine);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_TRUE(bench.monitor->IsDataValid());
}

TEST(AnemonMonitorTest, RecordedValuesServeTheReplay) {
  AnemonBench bench;
  MonitorReadings recorded;
  recorded.analgesiaIndex = 33.0f;
  recorded.analgesiaTrend = 44.0f;
  recorded.heartRate_per_min = 55.0f;
  MonitorReadings sample;
  EXPECT_TRUE(TakeAnemonSample(system_mode::kTrack, *bench.monitor, recorded, sample));
  EXPECT_EQ(sample.analgesiaIndex, 33.0f);
  EXPECT_EQ(sample.analgesiaTrend, 44.0f);
  MonitorReadings readings;
  ReadAnemonValues(system_mode::kCalculation, *bench.monitor, recorded, readings);
  EXPECT_EQ(readings.analgesiaIndex, 33.0f);
  EXPECT_EQ(readings.heartRate_per_min, 55.0f);
}

// Seeded random bytes with good lines among them: no value outside its range is ever stored,
// and the good lines that follow a line feed are read.
TEST(AnemonMonitorTest, RandomBytesAreSurvived) {
  AnemonBench bench;
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  std::mt19937 random(56u);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 300);
  const std::string alphabet = "0123456789\t\t\t\r\n ";
  int sent = 0;
  int read = 0;
  for (int round = 0; round < 400; ++round) {
    std::string chunk;
    const int count = round % 50 == 0 ? 7000 : length(random);
    for (int i = 0; i < count; ++i) {
      const int b = byte(random);
      chunk +=
          b < 128 ? alphabet[static_cast<std::size_t>(b) % alphabet.size()] : static_cast<char>(b);
    }
    if (round % 2 == 0) {
      chunk += "\n" + Line(200, 100 + round % 100, 90, "GOOD");
      ++sent;
    }
    bench.Receive(chunk);
    bench.Advance(round % 9 == 0 ? 8000 : 200);
    for (int call = 0; call < 4; ++call) {
      if (bench.Poll() == CMonitorDriver::kNewValues &&
          bench.monitor->GetEvent().View() == "GOOD") {
        ++read;
      }
      const float index = bench.monitor->GetCurrentAnalgesiaIndex();
      const float trend = bench.monitor->GetAnalgesiaIndexTrend();
      const float rate = bench.monitor->GetHeartRate();
      ASSERT_TRUE(index >= 0.0f && index <= 300.0f) << index;
      ASSERT_TRUE(trend >= 0.0f && trend <= 300.0f) << trend;
      ASSERT_TRUE(rate == 0.0f || (rate >= 1.0f && rate <= 300.0f)) << rate;
      ASSERT_LE(bench.monitor->GetEvent().length, 4u);
    }
  }
  EXPECT_GE(read, sent * 9 / 10);
}

}  // namespace
