#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devices/monitors/datex_as3.h"
#include "devices/monitors/datex_as3_records.h"
#include "files/data_file.h"
#include "platform/system_mode.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace {

using datex_test::Frame;
using datex_test::PhysiologicalRecord;
using datex_test::Vitals;
using testing_support::ReadFileBytes;

constexpr std::uint16_t kNewValues = CMonitorDriver::kNewValues;
constexpr std::uint16_t kNothing = CDatexAS3::kNothingStored;

// The request of the fake session's clock at connection: 2001-09-09 01:46:40, request time
// 999996340 = 0x3B9ABBB4.
const std::string kFirstRequest = std::string("\x7E\x31\x00\x00\x00\x00\x00\xB4\xBB\x9A\x3B", 11) +
                                  std::string(11, '\0') + "\xFF" + std::string(18, '\0') +
                                  std::string("\x01\xFF\xFF\x00\x00\x00\x00\x00\x00\x73\x7E", 11);

Vitals Measuring(bool measuring, int systolic = 12000) {
  Vitals v;
  v.nibpLabel = measuring ? 0x20 : 0;
  v.systolic = systolic;
  return v;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ',')) {
    fields.push_back(field);
  }
  return fields;
}

// An AS/3 on port 2 of a fake line, with its session and a folder for its files; polled as the
// session's worker loop polls, every 10 ms.
struct DatexBench {
  static constexpr int kPort = 2;
  static constexpr std::uint32_t kLoopMs = 10;

  DatexBench() {
    monitor = std::make_unique<CDatexAS3>(&lines, &session.Ui(), session.Clock());
    monitor->SetBaseFileName(dir.File("case"));
  }

  int OpenAndConnect() {
    monitor->OpenPortByNumber(kPort, CDatexAS3::kBaud, CDatexAS3::kParity, CDatexAS3::kDataBits,
                              CDatexAS3::kStopBits, 0);
    session.QueueButton1(PromptId::kMonitorConnectionWarning);
    return monitor->Connect(session);
  }
  platform::FakeSerialLine& Line() { return lines.Line(kPort); }
  void Receive(std::string_view bytes) { Line().QueueInput(bytes); }
  void ReceiveRecord(const Vitals& v, int level = 2) {
    Receive(Frame(PhysiologicalRecord(v, level)));
  }
  std::uint16_t Poll() { return monitor->CheckForData(true, session.GetRelativeTime()); }
  void Advance(std::uint32_t ms) { session.Clock().Advance(ms); }
  // The worker loop for `ms` of session time: a poll every 10 ms. The results that stored
  // values.
  int RunLoop(std::uint32_t ms) {
    int stored = 0;
    for (std::uint32_t t = 0; t < ms; t += kLoopMs) {
      Advance(kLoopMs);
      stored += Poll() == kNewValues ? 1 : 0;
    }
    return stored;
  }
  std::int16_t Status() {
    std::string text;
    return monitor->GetStatus(text);
  }
  // The lines of the checksummed data file, each checked and without its line end.
  std::vector<std::string> DataLines() {
    CDataFile file;
    std::vector<std::string> lines;
    if (file.Open(dir.File("case.dtx"), true, files::OverwritePolicy::Overwrite(), false, true) !=
        CDataFile::kOk) {
      return lines;
    }
    std::string line;
    while (file.ReadLine(line) == CDataFile::kOk) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
      }
      lines.push_back(line);
    }
    return lines;
  }

  testing_support::TempDir dir;
  testing_support::FakeSession session;
  platform::FakeSerialLineProvider lines;
  std::unique_ptr<CDatexAS3> monitor;
};

TEST(DatexAS3DriverTest, ConnectionWarnsOpensTheFilesAndSendsTheFirstRequest) {
  DatexBench bench;
  bench.monitor->OpenPortByNumber(DatexBench::kPort, 19200, 2, 8, 0, 0);
  const int purgesBefore = bench.Line().PurgeInputCount();
  bench.session.QueueButton1(PromptId::kMonitorConnectionWarning);
  ASSERT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kConnected);

  const platform::LineSettings settings = bench.Line().LastSettings();
  EXPECT_EQ(settings.baud, 19200);
  EXPECT_EQ(settings.parity, platform::kParityEven);
  const std::vector<testing_support::PromptCall> prompts = bench.session.Prompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, std::string(CDatexAS3::kWarningText));
  EXPECT_EQ(prompts[0].type, 1);
  EXPECT_TRUE(prompts[0].waitForChannel);
  EXPECT_TRUE(prompts[0].waitForAnswer);
  EXPECT_EQ(bench.Line().PurgeInputCount(), purgesBefore + 1);
  EXPECT_EQ(bench.Line().Writes(), std::vector<std::string>{kFirstRequest});
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.Status(), 0);
  EXPECT_TRUE(bench.monitor->IsDataValid());

  const std::vector<std::string> lines = bench.DataLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "PELORAN application Datex data file. Version 3.28 -  19th of october 2001 ");
  EXPECT_EQ(lines[1],
            "REMARK: bit 15 of NIBP.Header.Labelinfo is set by PELORAN when new data is assumed!");
  EXPECT_EQ(lines[2] + "\n", std::string(datex_as3::kColumnLine));
  EXPECT_EQ(lines[3] + "\n", std::string(datex_as3::kUnitLine));
  EXPECT_EQ(ReadFileBytes(bench.dir.File("case.ddd")),
            "PELORAN application Datex dump data file. Version 3.28 -  19th of october 2001 \n");

  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kNotConnected);
}

TEST(DatexAS3DriverTest, ClosedPortIsSkippedAndReadsZeroInEveryColumn) {
  DatexBench bench;
  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kNotConnected);
  EXPECT_TRUE(bench.session.Prompts().empty());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(bench.Status(), SerialError::kInvalidPort);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  bench.monitor->WriteDataLine(4);
  EXPECT_TRUE(ReadFileBytes(bench.dir.File("case.dtx")).empty());

  MonitorReadings readings;
  readings.heartRate_per_min = readings.nibpSystolic_mmHg = readings.spo2_percent = -5.0f;
  ReadAnaesthesiaValues(system_mode::kReal, *bench.monitor, {}, readings);
  for (float value :
       {readings.heartRate_per_min, readings.nibpSystolic_mmHg, readings.nibpDiastolic_mmHg,
        readings.nibpMean_mmHg, readings.spo2_percent, readings.endTidalCo2_percent}) {
    EXPECT_EQ(value, 0.0f);
  }
  MonitorReadings sample;
  EXPECT_FALSE(TakeAnaesthesiaSample(system_mode::kReal, *bench.monitor, {}, sample));
}

TEST(DatexAS3DriverTest, ClosingTheSessionDuringTheWarningStopsTheConnection) {
  DatexBench bench;
  bench.monitor->OpenPortByNumber(DatexBench::kPort, 19200, 2, 8, 0, 0);
  bench.session.QueueClose(PromptId::kMonitorConnectionWarning);
  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kConnectStopped);
  EXPECT_TRUE(bench.Line().Writes().empty());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
}

TEST(DatexAS3DriverTest, RecordValuesReachTheGettersTheDataLineAndTheSample) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.ReceiveRecord(Measuring(true));
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
  bench.ReceiveRecord(Measuring(false, 12550));
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);

  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_FLOAT_EQ(bench.monitor->GetHeartRate(), 72.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetNibpSystolic(), 125.5f);
  EXPECT_FLOAT_EQ(bench.monitor->GetNibpDiastolic(), 80.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetNibpMean(), 93.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetSpO2(), 98.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetEndTidalCO2(), 5.1f);
  EXPECT_EQ(bench.monitor->GetInterfaceLevel(), 2);
  EXPECT_EQ(bench.monitor->GetLastDataTime(), 20u);

  MonitorReadings sample;
  EXPECT_TRUE(TakeAnaesthesiaSample(system_mode::kReal, *bench.monitor, {}, sample));
  EXPECT_FLOAT_EQ(sample.nibpSystolic_mmHg, 125.5f);
  EXPECT_FLOAT_EQ(sample.nibpDiastolic_mmHg, 80.0f);
  EXPECT_FLOAT_EQ(sample.nibpMean_mmHg, 93.0f);

  bench.monitor->WriteDataLine(37);
  const std::vector<std::string> lines = bench.DataLines();
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::string> fields = Split(lines[4]);
  ASSERT_EQ(fields.size(), 110u);  // the empty field before the first comma, time, 108 columns
  EXPECT_EQ(fields[1], "37");
  EXPECT_EQ(fields[2], "   3");     // ECGStat
  EXPECT_EQ(fields[4], "72.00");    // ECGHeart
  EXPECT_EQ(fields[33], "8000");    // NIBPLab: the new reading
  EXPECT_EQ(fields[34], "125.50");  // NIBPSys
  EXPECT_EQ(fields[52], "98.00");   // SPO2
  EXPECT_EQ(fields[57], " 5.10");   // CO2Et
  EXPECT_EQ(fields[60], "760.00");  // CO2AmbPress
  EXPECT_EQ(fields[108], " 1");     // DriSublevel
  EXPECT_EQ(fields[109], "2");      // RDriLevel
}

TEST(DatexAS3DriverTest, NibpNewDataOnlyWhenTheMeasuringBitFalls) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  struct Step {
    bool measuring;
    bool newData;
    const char* nibpLabel;  // in the data line after the record
  };
  const std::vector<Step> steps = {
      {false, false, " 0"},   // no measurement seen yet
      {true, false, "20"},    // the cuff measures
      {true, false, "20"},    //
      {false, true, "8000"},  // measurement ended: the new reading
      {false, false, " 0"},   //
      {true, false, "20"},    // the next measurement
      {false, true, "8000"},  //
  };
  int second = 0;
  for (const Step& step : steps) {
    bench.ReceiveRecord(Measuring(step.measuring, 11000 + 100 * second));
    bench.Advance(10);
    ASSERT_EQ(bench.Poll(), kNewValues) << second;
    EXPECT_EQ(bench.monitor->IsNibpMeasuring(), step.measuring) << second;
    MonitorReadings sample;
    EXPECT_EQ(TakeAnaesthesiaSample(system_mode::kReal, *bench.monitor, {}, sample), step.newData)
        << second;
    EXPECT_FLOAT_EQ(sample.nibpSystolic_mmHg, step.newData ? 110.0f + second : 0.0f) << second;
    bench.monitor->WriteDataLine(second);
    EXPECT_EQ(Split(bench.DataLines().back())[33], step.nibpLabel) << second;
    ++second;
  }
}

TEST(DatexAS3DriverTest, AnInvalidGroupReturnsNothingStoredAndKeepsTheValueBefore) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.ReceiveRecord(Vitals{});
  bench.Advance(10);
  ASSERT_EQ(bench.Poll(), kNewValues);

  Vitals noEcg;
  noEcg.heartRate = -32000;
  noEcg.spo2 = 9500;
  bench.ReceiveRecord(noEcg);
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNothing);
  EXPECT_FLOAT_EQ(bench.monitor->GetHeartRate(), 72.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetSpO2(), 95.0f);  // the valid groups are still stored
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kTooManyArtefacts);
  EXPECT_EQ(bench.monitor->GetLastDataTime(), 10u);
  EXPECT_EQ(bench.monitor->GetLastValidMessageTime(), 20u);

  bench.ReceiveRecord(Vitals{});
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
}

TEST(DatexAS3DriverTest, ARecordWithoutPhysiologicalDataLeavesTheArtefactStatus) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive(Frame(datex_test::Record(3, {{0, 4}}, datex_test::Bytes(20, 1))));
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNothing);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kTooManyArtefacts);
  EXPECT_EQ(bench.monitor->GetInterfaceLevel(), 3);
}

TEST(DatexAS3DriverTest, SilenceMakesTheDataInvalidWhileRequestsGoOnEverySecond) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.ReceiveRecord(Vitals{});
  bench.Advance(10);
  ASSERT_EQ(bench.Poll(), kNewValues);
  bench.Line().TakeWritten();

  bench.RunLoop(14990);  // the monitor falls silent at 10 ms; now 15000 ms
  EXPECT_TRUE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  // A request 1010 ms after the one at connection, then every 1010 ms (polls every 10 ms).
  EXPECT_EQ(bench.Line().Writes().size(), 14u);

  bench.RunLoop(20);  // 15020 ms
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kNoStringReceived);
  EXPECT_EQ(bench.Status(), MonitorStatus::kNoStringReceived);
  EXPECT_EQ(bench.monitor->GetHeartRate(), 0.0f);
  EXPECT_EQ(bench.monitor->GetNibpSystolic(), 0.0f);
  const std::size_t linesBefore = bench.DataLines().size();
  bench.monitor->WriteDataLine(15);
  EXPECT_EQ(bench.DataLines().size(), linesBefore);

  bench.RunLoop(60000);
  EXPECT_EQ(bench.Line().Writes().size(), 14u + 60u);

  bench.ReceiveRecord(Vitals{});
  EXPECT_EQ(bench.RunLoop(10), 1);
  EXPECT_TRUE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_FLOAT_EQ(bench.monitor->GetHeartRate(), 72.0f);
}

TEST(DatexAS3DriverTest, GarbageIsSkippedAndABadFrameIsRecoveredFrom) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  // Bytes before the first flag are thrown away without a complaint.
  bench.Receive("\x01\x02 line noise ");
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNothing);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);

  std::string bad = Frame(PhysiologicalRecord(Vitals{}));
  bad[100] = static_cast<char>(bad[100] ^ 0x04);
  bench.Receive(bad);
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNothing);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);

  bench.Receive("noise" + Frame(PhysiologicalRecord(Vitals{})));
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
}

TEST(DatexAS3DriverTest, RecordsShareFlagsAndComeOnePerCall) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  Vitals first;
  first.heartRate = 61;
  Vitals second;
  second.heartRate = 62;
  const std::string one = Frame(PhysiologicalRecord(first));
  const std::string two = Frame(PhysiologicalRecord(second));
  // Three flags, record 1, flag; then record 2 sharing its opening flag with record 1.
  bench.Receive("\x7E\x7E" + one + two.substr(1));
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
  EXPECT_FLOAT_EQ(bench.monitor->GetHeartRate(), 61.0f);
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
  EXPECT_FLOAT_EQ(bench.monitor->GetHeartRate(), 62.0f);
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNothing);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize - 1);
}

TEST(DatexAS3DriverTest, FramesSplitAcrossReadsAreJoined) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  datex_test::Bytes sub = datex_test::Subrecord(Vitals{});
  datex_test::PutValues(sub, 16 + 6, {0x7E7D});  // P1 systolic: two escapes on the wire
  const std::string wire = Frame(datex_test::Record(2, {{0, 1}}, sub));
  const std::size_t escape = wire.find('\x7D');
  ASSERT_NE(escape, std::string::npos);
  // Cut inside the escape sequence, then in the middle, then before the closing flag.
  const std::vector<std::size_t> cuts = {escape + 1, wire.size() / 2, wire.size() - 1};
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    bench.Receive(wire.substr(from, cut - from));
    bench.Advance(10);
    EXPECT_EQ(bench.Poll(), kNothing) << cut;
    from = cut;
  }
  bench.Receive(wire.substr(from));
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
  EXPECT_FLOAT_EQ(bench.monitor->GetHeartRate(), 72.0f);
  bench.monitor->WriteDataLine(1);
  EXPECT_EQ(Split(bench.DataLines().back())[10], "323.81");  // P1Sys, 0x7E7D = 32381
}

TEST(DatexAS3DriverTest, AFrameCutOffIsGivenUpOneSecondAfterItsLastByte) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  const std::string wire = Frame(PhysiologicalRecord(Vitals{}));
  bench.Receive(wire.substr(0, 150));
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNothing);
  bench.Advance(1000);  // 1000 ms after the last byte: still waiting
  EXPECT_EQ(bench.Poll(), kNothing);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize - 150);
  bench.Advance(1);
  EXPECT_EQ(bench.Poll(), kNothing);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);

  // A cut-off frame that the next frame follows at once is a bad frame, and the next is read.
  bench.Receive(wire.substr(0, 150) + wire);
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
}

TEST(DatexAS3DriverTest, AnUnsupportedLevelIsRefusedWithTheRevisionTextOnce) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  for (int i = 0; i < 3; ++i) {
    bench.ReceiveRecord(Vitals{}, 1);
    bench.Advance(10);
    EXPECT_EQ(bench.Poll(), kNothing);
  }
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
  EXPECT_EQ(bench.monitor->GetInterfaceLevel(), 1);
  EXPECT_EQ(bench.monitor->GetHeartRate(), 0.0f);  // nothing stored
  auto revisionPrompts = [&bench] {
    int count = 0;
    for (const testing_support::PromptCall& p : bench.session.Prompts()) {
      if (p.text == CDatexAS3::kRevisionText) {
        EXPECT_EQ(p.type, 0);
        EXPECT_FALSE(p.waitForChannel);
        EXPECT_FALSE(p.waitForAnswer);
        ++count;
      }
    }
    return count;
  };
  EXPECT_EQ(revisionPrompts(), 1);

  bench.ReceiveRecord(Vitals{}, 3);
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
  bench.ReceiveRecord(Vitals{}, 4);
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNothing);
  EXPECT_EQ(revisionPrompts(), 2);
}

TEST(DatexAS3DriverTest, RecordsThatDoNotFitTheirLayoutAreRefused) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  const datex_test::Bytes sub = datex_test::Subrecord(Vitals{});
  const std::vector<datex_test::Bytes> records = {
      datex_test::Record(2, {{1, 1}}, sub),                         // runs one byte past
      datex_test::Record(2, {{0, 1}, {2000, 1}}, sub),              // second one far past
      datex_test::Record(2, {{0, 1}}, datex_test::Bytes(1452, 0)),  // 1492 bytes: too long
  };
  for (const datex_test::Bytes& record : records) {
    bench.Receive(Frame(record));
    bench.Advance(10);
    EXPECT_EQ(bench.Poll(), kNothing) << record.size();
    EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError) << record.size();
    EXPECT_EQ(bench.monitor->GetHeartRate(), 0.0f) << record.size();
  }
  // The longest record the area holds is read.
  datex_test::Bytes longest = sub;
  longest.resize(1451, 0);
  bench.Receive(Frame(datex_test::Record(2, {{0, 1}}, longest)));
  bench.Advance(10);
  EXPECT_EQ(bench.Poll(), kNewValues);
}

TEST(DatexAS3DriverTest, ARequestThatCannotBeSentIsReportedUntilOneLeaves) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Line().SetWriteFailure(true);
  bench.RunLoop(1010);
  EXPECT_EQ(bench.Status(), SerialError::kNoTransmission);
  bench.Line().SetWriteFailure(false);
  bench.RunLoop(1010);
  EXPECT_EQ(bench.Status(), 0);
}

TEST(DatexAS3DriverTest, ReplayModesTakeTheRecordedValues) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.ReceiveRecord(Measuring(true));
  bench.Advance(10);
  bench.Poll();
  bench.ReceiveRecord(Measuring(false));
  bench.Advance(10);
  bench.Poll();
  MonitorReadings recorded;
  recorded.heartRate_per_min = 55.0f;
  recorded.nibpSystolic_mmHg = 101.0f;
  recorded.nibpDiastolic_mmHg = 61.0f;
  recorded.nibpMean_mmHg = 77.0f;
  recorded.spo2_percent = 96.0f;
  recorded.endTidalCo2_percent = 4.5f;
  for (std::uint32_t mode : {system_mode::kTrack, system_mode::kCalculation}) {
    MonitorReadings sample;
    EXPECT_TRUE(TakeAnaesthesiaSample(mode, *bench.monitor, recorded, sample));
    EXPECT_EQ(sample.nibpSystolic_mmHg, 101.0f);
    EXPECT_EQ(sample.nibpDiastolic_mmHg, 61.0f);
    EXPECT_EQ(sample.nibpMean_mmHg, 77.0f);
    MonitorReadings readings;
    ReadAnaesthesiaValues(mode, *bench.monitor, recorded, readings);
    EXPECT_EQ(readings.heartRate_per_min, 55.0f);
    EXPECT_EQ(readings.nibpMean_mmHg, 77.0f);
    EXPECT_EQ(readings.spo2_percent, 96.0f);
    EXPECT_EQ(readings.endTidalCo2_percent, 4.5f);
  }
  // The replay left the live measurement for the live sampler.
  MonitorReadings sample;
  EXPECT_TRUE(TakeAnaesthesiaSample(system_mode::kReal, *bench.monitor, recorded, sample));
  EXPECT_FLOAT_EQ(sample.nibpSystolic_mmHg, 120.0f);
}

TEST(DatexAS3DriverTest, AfterAResetTheMonitorConnectsAgain) {
  DatexBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.ReceiveRecord(Measuring(true));
  bench.Advance(10);
  bench.Poll();
  bench.ReceiveRecord(Measuring(false));
  bench.Advance(10);
  ASSERT_EQ(bench.Poll(), kNewValues);

  bench.monitor->Reset();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kSetupError);
  EXPECT_EQ(bench.Status(), SerialError::kInvalidPort);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_FALSE(bench.monitor->TakeNewData());
  EXPECT_EQ(bench.monitor->GetMeasuredNibp().systolic_mmHg, 0.0f);
  EXPECT_EQ(bench.monitor->GetInterfaceLevel(), CDatexAS3::kNoLevel);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);

  bench.monitor->SetBaseFileName(bench.dir.File("second"));
  bench.Line().TakeWritten();
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  EXPECT_EQ(bench.session.Prompts().size(), 2u);
  EXPECT_EQ(bench.Line().Writes().size(), 1u);
  EXPECT_FALSE(ReadFileBytes(bench.dir.File("second.dtx")).empty());
}

}  // namespace
