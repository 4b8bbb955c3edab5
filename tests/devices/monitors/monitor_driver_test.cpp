#include "devices/monitors/monitor_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "devices/monitors/test_eeg_monitor.h"
#include "files/data_file.h"
#include "files/file_size_limit.h"
#include "platform/prompt_codes.h"
#include "platform/serial_line.h"

namespace {

using testing_support::CTestEegMonitor;
using testing_support::MonitorBench;

constexpr std::uint32_t kNearWrap = 0xFFFFFFFFu - 499u;  // the counter wraps 500 ms later

struct StatusTextCase {
  int code;
  std::string text;
};

TEST(MonitorStatusTest, TextsArePaddedToCoverEachOther) {
  const std::vector<StatusTextCase> cases = {
      {0, "Ok                                     "},
      {33, "Data invalid, too many artefacts       "},
      {34, "Not assigned noncritical\t\t\t    "},
      {35, "Not assigned noncritical\t\t\t    "},
      {36, "Not assigned noncritical\t\t\t    "},
      {37, "Data invalid. Too low SQI              "},
      {38, "NO DATA. CHECK CONNECTION              "},
      {39, "Error in received string               "},
      {40, "NO STRING RECEIVED. CHECK CONNECTION   "},
      {41, "DEVICE NOT FOUND! PLEASE CONNECT DEVICE"},
      {42, "Monitor setup error. Please check probes"},
      {13, ""},
      {32, ""},
      {43, ""},
  };
  for (const StatusTextCase& c : cases) {
    EXPECT_EQ(MonitorStatus::Text(c.code), c.text) << "code " << c.code;
  }
}

TEST(MonitorTimeTest, ElapsedTestHoldsAcrossTheWrap) {
  struct Case {
    std::uint32_t now;
    std::uint32_t since;
    std::uint32_t period;
    bool passed;
  };
  const std::vector<Case> cases = {
      {2000, 1000, 1000, false},
      {2001, 1000, 1000, true},
      {100, kNearWrap, 1000, false},  // 600 ms after, the deadline lies past the wrap
      {500, kNearWrap, 1000, false},  // exactly 1000 ms after
      {501, kNearWrap, 1000, true},   //
      {10, 0xFFFFFFF0u, 15, true},    // 26 ms after, the tick count already wrapped
      {0xFFFFFFFFu, 0xFFFFF000u, 4096, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasTimePassed(c.now, c.since, c.period), c.passed)
        << c.now << " since " << c.since << " for " << c.period;
  }
}

TEST(MonitorDriverTest, UnconfiguredMonitorIsSkippedEverywhere) {
  MonitorBench bench;
  CTestEegMonitor& monitor = *bench.monitor;

  std::string text;
  EXPECT_EQ(monitor.GetStatus(text), SerialError::kInvalidPort);
  EXPECT_EQ(text, CSerialPort::StatusText(SerialError::kInvalidPort));
  EXPECT_EQ(monitor.GetMonitorStatus(), MonitorStatus::kSetupError);
  EXPECT_EQ(monitor.CheckForData(true, 3), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(monitor.CheckForData(false, 3), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(monitor.GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  EXPECT_FALSE(monitor.IsDataValid());
  EXPECT_FALSE(monitor.IsSQIOk());
  EXPECT_FALSE(monitor.TakeNewData());
  EXPECT_EQ(monitor.GetBIS(), -1.0f);
  EXPECT_EQ(monitor.GetSEF(), -1.0f);
  EXPECT_EQ(monitor.GetSuppressionRatio(), -1.0f);
  EXPECT_EQ(monitor.GetMEF(), -1.0f);
  EXPECT_EQ(monitor.GetEMG(), -1.0f);
  EXPECT_EQ(monitor.GetSQI(), 100.0f);
  EXPECT_EQ(monitor.GetRevisionIndex(), CEegMonitor::kRevisionUnknown);
  EXPECT_EQ(monitor.Connect(bench.session), CMonitorDriver::kNotConnected);
  monitor.WriteDataLine(3);
  EXPECT_TRUE(bench.DataFileBytes().empty());
  EXPECT_TRUE(bench.DumpFileBytes().empty());
}

TEST(MonitorDriverTest, ConnectedMonitorReportsOkAndConnectsOnce) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  std::string text;
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kOk);
  EXPECT_EQ(text, MonitorStatus::Text(MonitorStatus::kOk));
  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kNotConnected);
  EXPECT_EQ(bench.monitor->GetSession(), &bench.session);
}

TEST(MonitorDriverTest, SerialLineErrorOutranksTheMonitorStatus) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.lines.Line(MonitorBench::kPort).InjectLineErrors(platform::kLineErrorFraming);
  bench.Receive("x");  // garbled as well: monitor status 39
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
  std::string text;
  EXPECT_EQ(bench.monitor->GetStatus(text), SerialError::kFramingError);
  EXPECT_EQ(text, CSerialPort::StatusText(SerialError::kFramingError));
}

TEST(MonitorDriverTest, FramesAreFoundBehindGarbageAndAcrossReads) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);

  bench.Receive("zz<50,10");
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kIncompleteFrame);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
  EXPECT_EQ(bench.monitor->HeldCount(), 6u);
  EXPECT_EQ(bench.monitor->GetBIS(), 0.0f);

  bench.Advance(10);
  bench.Receive(",2,80,30>");
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.monitor->HeldCount(), 0u);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  EXPECT_EQ(bench.monitor->GetBIS(), 50.0f);
  EXPECT_EQ(bench.monitor->GetSEF(), 10.0f);
  EXPECT_EQ(bench.monitor->GetSuppressionRatio(), 2.0f);
  EXPECT_EQ(bench.monitor->GetEMG(), 30.0f);
  EXPECT_EQ(bench.monitor->GetLastValidMessageTime(), 10u);
  EXPECT_EQ(bench.monitor->GetLastDataTime(), 10u);
}

TEST(MonitorDriverTest, NewValuesOfAnEarlierFrameAreNotMaskedByALaterOne) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive("<50,10,2,80,30><bad>");
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
  EXPECT_TRUE(bench.monitor->TakeNewData());
}

TEST(MonitorDriverTest, StuckBytesLoseTheirFirstByteAfterOneSecondWithoutBytes) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive("<50,");
  bench.Poll();
  bench.Advance(1000);
  bench.Poll();
  EXPECT_EQ(bench.monitor->HeldCount(), 4u);
  bench.Advance(1);
  bench.Poll();  // drops '<'; the rest goes as garbage on the next call
  EXPECT_EQ(bench.monitor->HeldCount(), 3u);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNothingNew);
  EXPECT_EQ(bench.monitor->HeldCount(), 0u);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
}

TEST(MonitorDriverTest, AFullBufferOfGarbageEndsTheCallAndIsWorkedOff) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive(std::string(3 * CMonitorDriver::kReceiveBufferSize, 'x') + "<60,12,0,90,20>");
  int calls = 0;
  std::uint16_t result = CMonitorDriver::kNothingNew;
  while (result != CMonitorDriver::kNewValues && calls < 10) {
    result = bench.Poll();
    ++calls;
  }
  EXPECT_EQ(result, CMonitorDriver::kNewValues);
  EXPECT_GT(calls, 1);
  EXPECT_EQ(bench.monitor->GetBIS(), 60.0f);
}

// A full buffer cannot take the rest of a frame that still waits for bytes. While the monitor
// keeps sending, such starts are worked off as fast as bytes come, not one byte a second.
TEST(MonitorDriverTest, AFullBufferOfFrameStartsThatNeverCompleteIsWorkedOff) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive(std::string(CMonitorDriver::kReceiveBufferSize, '{'));
  std::string frames;
  for (int i = 0; i < 10; ++i) {
    frames += "<60,12,0,90,20>";
  }
  int calls = 0;
  std::uint16_t result = CMonitorDriver::kNothingNew;
  while (result != CMonitorDriver::kNewValues && calls < 200) {
    bench.Receive(frames);
    bench.Advance(10);
    result = bench.Poll();
    ++calls;
  }
  EXPECT_EQ(result, CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetBIS(), 60.0f);
}

// Time-out rules and the validity rule, with the counter far from the wrap and right before it.
class MonitorTimeoutTest : public testing::TestWithParam<std::uint32_t> {};

TEST_P(MonitorTimeoutTest, SilenceRaisesNoDataThenDeviceNotFoundAndInvalidates) {
  MonitorBench bench(GetParam());
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive("<50,10,2,80,30>");
  ASSERT_EQ(bench.Poll(), CMonitorDriver::kNewValues);

  bench.Advance(1000);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  bench.Advance(1);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kNoData);

  bench.Advance(13999);  // 15000 ms after the last message
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kNoData);
  EXPECT_TRUE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetBIS(), 50.0f);

  bench.Advance(1);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kDeviceNotFound);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  std::string text;
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kDeviceNotFound);
  EXPECT_EQ(text, "DEVICE NOT FOUND! PLEASE CONNECT DEVICE");

  bench.Receive("<bad>");  // a lesser condition does not lower the status
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kDeviceNotFound);

  bench.Receive("<55,11,0,90,30>");  // success lowers it
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.monitor->GetBIS(), 55.0f);
}

TEST_P(MonitorTimeoutTest, PollWithoutTimeOutsLeavesTheStatus) {
  MonitorBench bench(GetParam());
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Advance(20000);
  EXPECT_EQ(bench.monitor->CheckForData(false, 0), CMonitorDriver::kNothingNew);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
}

INSTANTIATE_TEST_SUITE_P(TickStarts, MonitorTimeoutTest,
                         testing::Values(std::uint32_t{5000}, kNearWrap));

TEST(MonitorDriverTest, NewDataFlagIsTakenOnce) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  EXPECT_FALSE(bench.monitor->TakeNewData());
  bench.Receive("<50,10,2,80,30>");
  bench.Poll();
  EXPECT_TRUE(bench.monitor->TakeNewData());
  EXPECT_FALSE(bench.monitor->TakeNewData());
  bench.monitor->SetNewData(1);
  bench.monitor->SetNewData(0);
  EXPECT_FALSE(bench.monitor->TakeNewData());
}

// The view reads status and values without a lock while the worker polls and samples.
TEST(MonitorDriverTest, ViewReadsWhileTheWorkerPollsAndSamples) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  std::atomic<bool> done{false};
  std::thread view([&] {
    std::string text;
    while (!done.load()) {
      bench.monitor->GetStatus(text);
      const float bis = bench.monitor->GetBIS();
      EXPECT_TRUE(bis == -1.0f || bis == 0.0f || (bis >= 40.0f && bis < 60.0f));
      bench.monitor->IsSQIOk();
    }
  });
  int samples = 0;
  for (int i = 0; i < 200; ++i) {
    bench.Receive("<" + std::to_string(40 + i % 20) + ",10,2," + (i % 2 == 0 ? "80" : "10") +
                  ",30>");
    if (bench.Poll() == CMonitorDriver::kNewValues && bench.monitor->TakeNewData()) {
      ++samples;
    }
    bench.Advance(10);
  }
  done.store(true);
  view.join();
  EXPECT_EQ(samples, 200);
}

TEST(MonitorDriverTest, LogFilesCarryTheirTitlesAndDataLines) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive("<50,10.5,2,80,30.25>");
  bench.Poll();
  bench.monitor->WriteDataLine(7);

  const std::string title =
      "PELORAN application test data file. Version 3.28 -  19th of october 2001 .\n";
  const std::string line = ",7,50.00,10.50, 2.00,80.00,30.25\n";
  auto checked = [](const std::string& text) {
    return text.substr(0, text.size() - 1) + "\t" + static_cast<char>(CDataFile::Checksum(text)) +
           "\r\n";
  };
  const std::string header = std::string(CDataFile::kHeaderText) + "\n";
  EXPECT_EQ(bench.DataFileBytes(), checked(header) + checked(title) +
                                       checked(std::string(testing_support::kTestColumnLine)) +
                                       checked(line));
  EXPECT_EQ(bench.DumpFileBytes(),
            "PELORAN application test dump data file. Version 3.28 -  19th of october 2001 .\n");
}

// Data lines the disk refuses are counted, and the error file and the prompt line hear of it
// once when the loss begins and once when the file takes lines again.
TEST(MonitorDriverTest, LinesTheDiskRefusesAreCountedAndToldAtTheFirstLossAndAtRecovery) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive("<50,10.5,2,80,30.25>");
  bench.Poll();
  bench.monitor->WriteDataLine(2);
  {
    testing_support::FileSizeLimit full(bench.DataFileBytes().size() + 5);
    ASSERT_TRUE(full.active());
    for (std::int32_t second = 4; second <= 8; second += 2) {
      bench.monitor->WriteDataLine(second);
    }
  }
  EXPECT_EQ(bench.monitor->GetFileLinesLost(), 3);
  bench.monitor->WriteDataLine(10);
  bench.monitor->WriteDataLine(12);
  EXPECT_EQ(bench.monitor->GetFileLinesLost(), 3);

  EXPECT_EQ(bench.session.ErrorText(),
            "Monitor file case.tst cannot be written (disk full?): 1 lines lost. The session goes "
            "on. Time 4\n"
            "Monitor file case.tst written again after 3 lost lines. Time 10\n");
  std::vector<PromptId> shown;
  for (const testing_support::PromptCall& call : bench.session.Prompts()) {
    if (call.type == prompt_type::kInformationLine) {
      shown.push_back(call.id);
    }
  }
  EXPECT_EQ(shown,
            (std::vector<PromptId>{PromptId::kDataLinesLost, PromptId::kDataFileWrittenAgain}));
  // The line cut at the limit is ended on its own, so the lines after it read back whole.
  const std::string bytes = bench.DataFileBytes();
  EXPECT_NE(bytes.find("\r\n,4,50\r\n,10,50.00,10.50, 2.00,80.00,30.25\t"), std::string::npos)
      << bytes;
}

TEST(MonitorDriverTest, NoDataLineOnceTheDataAreOld) {
  MonitorBench bench;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  bench.Receive("<50,10,2,80,30>");
  bench.Poll();
  const std::size_t connected = bench.DataFileBytes().size();
  bench.Advance(15001);
  bench.monitor->WriteDataLine(16);
  EXPECT_EQ(bench.DataFileBytes().size(), connected);
}

TEST(MonitorDriverTest, WithoutABaseFileNameNoLogFileIsMade) {
  MonitorBench bench;
  bench.monitor->SetBaseFileName("");
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  EXPECT_EQ(bench.monitor->logFilesResult, CDataFile::kCannotOpen);
  EXPECT_FALSE(std::filesystem::exists(".tst"));
  EXPECT_FALSE(std::filesystem::exists(".ttt"));
}

TEST(MonitorDriverTest, TitleTakesTheVersionText) {
  EXPECT_EQ(CMonitorDriver::FormatTitle("PELORAN application A2000 data file. %s .\n"),
            "PELORAN application A2000 data file. Version 3.28 -  19th of october 2001 .\n");
  EXPECT_EQ(CMonitorDriver::FormatTitle("no slot\n"), "no slot\n");
}

}  // namespace
