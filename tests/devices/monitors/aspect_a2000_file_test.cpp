#include "devices/monitors/aspect_a2000_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/monitors/aspect_a2000_connection.h"
#include "devices/monitors/aspect_a2000_test_frames.h"
#include "files/data_file.h"
#include "platform/version.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::kDefaultDataColumns;

const std::string kTitle =
    "PELORAN application A2000 data file. " + std::string(kVersionText) + " .\n";
const std::string kRevision106 =
    "A2000 revision numbers: System rev. 1.00, Host rev. 2.03, Bis eng. rev. \t\t\t\t4.05, FPGA "
    "rev. 1.06, Boot rev. 6.08, Hardware rev. 9.10, Serial ID S12345\r\n";
const std::string kGroups = ",,,,,,,,,,,,Ch1,Ch1,Ch2,Ch2,,,,,Ch1,Ch1\n";
const std::string kNames = ",Time,DSC id,DSC legal flag\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A recorded data line at `time`: the default columns (BIS 45.3, SQI 95) with channel 1's BIS
// and SQI as given.
std::string DataLine(int time, const std::string& bis = "45.300",
                     const std::string& sqi = "95.000") {
  return "," + std::to_string(time) +
         Replaced(Replaced(kDefaultDataColumns, "45.300", bis), "95.000", sqi);
}

std::vector<std::string> ChecksummedLines(const std::string& path) {
  CDataFile file;
  std::vector<std::string> lines;
  if (file.Open(path, true, files::OverwritePolicy::Overwrite(), false, true) != CDataFile::kOk) {
    return lines;
  }
  std::string line;
  while (file.ReadLine(line) == CDataFile::kOk) {
    lines.push_back(line);
  }
  return lines;
}

struct ReplayBench {
  ReplayBench() {
    monitor = std::make_unique<CAspectA2000File>(&session.Ui(), session.Clock());
    monitor->SetBaseFileName(dir.File("case"));
  }

  std::string Recording(const std::vector<std::string>& lines,
                        const std::string& name = "recorded.asp") {
    const std::string path = dir.File(name);
    CDataFile file;
    file.Open(path, false, files::OverwritePolicy::Overwrite(), false, true);
    for (const std::string& line : lines) {
      file.WriteLine(line);
    }
    return path;
  }
  std::string StandardRecording(const std::vector<std::string>& dataLines) {
    std::vector<std::string> lines = {kTitle, kRevision106, kGroups, kNames};
    lines.insert(lines.end(), dataLines.begin(), dataLines.end());
    return Recording(lines);
  }
  int Connect(const std::string& path) {
    monitor->SetInputFileName(path);
    return monitor->Connect(session);
  }
  std::uint16_t At(std::int32_t t) {
    session.SetRelativeTime(t);
    return monitor->CheckForData(true, t);
  }
  std::vector<std::string> Output() const { return ChecksummedLines(dir.File("case.asp")); }

  testing_support::TempDir dir;
  testing_support::FakeSession session;
  std::unique_ptr<CAspectA2000File> monitor;
};

TEST(AspectA2000FileTest, ConnectsToARecordingChosenByTheUser) {
  ReplayBench bench;
  const std::string path = bench.StandardRecording({DataLine(5)});
  bench.session.Ui().QueueFileChoice(path);
  ASSERT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kConnected);

  EXPECT_EQ(bench.monitor->GetRevisionIndex(), 1);
  EXPECT_EQ(bench.monitor->GetMonitorType(), CEegMonitor::kAspectA2000File);
  const std::vector<testing_support::PromptCall> prompts = bench.session.Prompts();
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[0].text, "A-2000 sim file found.");
  EXPECT_EQ(prompts[0].type, 0);
  std::string check(a2000::kRevisionCheckText);
  check[32] = '|';
  EXPECT_EQ(prompts[1].text, check);
  EXPECT_EQ(prompts[2].text, kRevision106.substr(0, kRevision106.size() - 2));
  EXPECT_EQ(prompts[2].type, 15);

  const std::vector<std::string> output = bench.Output();
  ASSERT_EQ(output.size(), 5u);
  EXPECT_EQ(output[0], kTitle);
  EXPECT_EQ(output[1], kRevision106);
  EXPECT_EQ(output[2], a2000::GroupLabelLine());
  EXPECT_EQ(output[4], a2000::ColumnUnitLine());
  // No values before the first line's second.
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  std::string text;
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kSetupError);
  EXPECT_EQ(bench.At(4), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(bench.At(5), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kOk);
  EXPECT_EQ(text, MonitorStatus::Text(MonitorStatus::kOk));
}

TEST(AspectA2000FileTest, LinesUpToTheSessionSecondAreTakenInOneCall) {
  for (char separator : {',', '\t'}) {
    ReplayBench bench;
    std::vector<std::string> lines = {DataLine(98, "50.000"), DataLine(99, "51.000"),
                                      DataLine(100, "52.000"), DataLine(101, "53.000")};
    if (separator == '\t') {
      for (std::string& line : lines) {
        std::replace(line.begin(), line.end(), ',', '\t');
      }
    }
    ASSERT_EQ(bench.Connect(bench.StandardRecording(lines)), CMonitorDriver::kConnected);
    EXPECT_EQ(bench.At(100), CMonitorDriver::kNewValues) << int(separator);
    EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 52.0f) << int(separator);
    EXPECT_FLOAT_EQ(bench.monitor->GetSQI(), 95.0f);
    EXPECT_FLOAT_EQ(bench.monitor->GetSEF(), 22.0f);
    EXPECT_FLOAT_EQ(bench.monitor->GetEMG(), 33.33f);
    EXPECT_TRUE(bench.monitor->TakeNewData());
    EXPECT_EQ(bench.At(100), CMonitorDriver::kNotSetUp);
    EXPECT_EQ(bench.At(101), CMonitorDriver::kNewValues);
    EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 53.0f);

    // The output holds one line per call that took values over, at the session second.
    const std::vector<std::string> output = bench.Output();
    ASSERT_EQ(output.size(), 7u);
    EXPECT_EQ(output[5], DataLine(100, "52.000"));
    EXPECT_EQ(output[6], DataLine(101, "53.000"));
  }
}

TEST(AspectA2000FileTest, BisOffsetIsAddedWithinItsLimits) {
  ReplayBench bench;
  ASSERT_EQ(bench.Connect(bench.StandardRecording({DataLine(1, "80.000"), DataLine(9)})),
            CMonitorDriver::kConnected);
  ASSERT_EQ(bench.At(1), CMonitorDriver::kNewValues);
  EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 80.0f);

  bench.monitor->SetBisOffset(30.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetBisOffset(), 30.0f);
  EXPECT_EQ(bench.monitor->GetBIS(), 100.0f);
  // Changed while the next line is not due: new values once, so the view and the sample see it.
  EXPECT_EQ(bench.At(2), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.At(3), CMonitorDriver::kNotSetUp);

  bench.monitor->SetBisOffset(-150.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 0.1f);
  bench.monitor->SetBisOffset(-10.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 70.0f);
  bench.monitor->SetBisOffset(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(bench.monitor->GetBisOffset(), -10.0f);
}

TEST(AspectA2000FileTest, RecordedBisIsShownWhateverTheQualityButOtherValuesAreGated) {
  ReplayBench bench;
  ASSERT_EQ(bench.Connect(bench.StandardRecording(
                {DataLine(1, "40.000", "14.900"), DataLine(2, "-3276.800", "95.000")})),
            CMonitorDriver::kConnected);
  bench.At(1);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kLowSignalQuality);
  EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 40.0f);
  EXPECT_EQ(bench.monitor->GetSEF(), -1.0f);
  EXPECT_EQ(bench.monitor->GetEMG(), -1.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetSQI(), 14.9f);
  // A BIS out of range is no BIS, not 0.1.
  bench.At(2);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetSEF(), 22.0f);
}

TEST(AspectA2000FileTest, DamagedLinesAreSkippedWithAClearStatus) {
  ReplayBench bench;
  std::string longLine = DataLine(2);
  longLine.insert(longLine.size() - 1, std::string(900, '1'));
  std::string withNul = DataLine(2);
  withNul[10] = '\0';
  const std::string path = bench.StandardRecording({
      ",x5" + kDefaultDataColumns,  // no time: dropped
      DataLine(1, "4x.000"),        // a column that is no number
      longLine,                     // longer than any A-2000 line
      withNul,
      DataLine(3, "60.000"),
  });
  ASSERT_EQ(bench.Connect(path), CMonitorDriver::kConnected);
  EXPECT_EQ(bench.At(2), CMonitorDriver::kNothingNew);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  EXPECT_EQ(bench.At(3), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 60.0f);

  // A file cut off in the middle of its last line: the rest replays, the cut line is lost.
  ReplayBench cut;
  std::string bytes = testing_support::ReadFileBytes(
      cut.StandardRecording({DataLine(1, "61.000"), DataLine(2, "62.000")}));
  bytes.resize(bytes.size() - 40);
  testing_support::WriteFileBytes(cut.dir.File("recorded.asp"), bytes);
  ASSERT_EQ(cut.Connect(cut.dir.File("recorded.asp")), CMonitorDriver::kConnected);
  EXPECT_EQ(cut.At(5), CMonitorDriver::kNewValues);
  EXPECT_FLOAT_EQ(cut.monitor->GetBIS(), 61.0f);
  EXPECT_EQ(cut.At(6), CMonitorDriver::kNotSetUp);
}

TEST(AspectA2000FileTest, FilesThatAreNoRecordingAreRefused) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;  // empty: no file chosen
    bool checksummed;
  };
  const std::vector<Case> cases = {
      {"no file chosen", {}, true},
      {"plain text", {"PELORAN application A2000 data file. x .\n", DataLine(1)}, false},
      {"another title", {"PELORAN application A1000 data file. x .\n", DataLine(1)}, true},
  };
  for (const Case& c : cases) {
    ReplayBench bench;
    if (c.lines.empty()) {
      bench.session.Ui().QueueFileChoice(std::nullopt);
    } else if (c.checksummed) {
      bench.session.Ui().QueueFileChoice(bench.Recording(c.lines));
    } else {
      std::string bytes;
      for (const std::string& line : c.lines) {
        bytes += line;
      }
      testing_support::WriteFileBytes(bench.dir.File("plain.asp"), bytes);
      bench.session.Ui().QueueFileChoice(bench.dir.File("plain.asp"));
    }
    bench.session.QueueButton1(PromptId::kMonitorFileNotRecorded);
    EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kUnusable) << c.name;
    EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kSetupError) << c.name;
    ASSERT_FALSE(bench.session.Prompts().empty()) << c.name;
    EXPECT_EQ(bench.session.Prompts().back().text, CAspectA2000File::kNotRecordedText) << c.name;
    EXPECT_EQ(bench.session.Prompts().back().type, 1) << c.name;
    EXPECT_TRUE(bench.session.UnansweredPrompts().empty()) << c.name;
    EXPECT_EQ(bench.At(10), CMonitorDriver::kNotSetUp) << c.name;
  }
}

TEST(AspectA2000FileTest, RecordingWithoutSupportedRevisionIsRefused) {
  ReplayBench bench;
  const std::string path =
      bench.Recording({kTitle, Replaced(kRevision106, "1.06", "1.05"), DataLine(0)});
  bench.session.QueueButton1(PromptId::kMonitorFileNotRecorded);
  const std::uint32_t start = bench.session.Clock().TickCountMs();
  EXPECT_EQ(bench.Connect(path), CMonitorDriver::kUnusable);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kSetupError);
  const std::vector<platform::RecordedMessage> messages = bench.session.Ui().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, CAspectA2000File::kNotRecordedText);
  EXPECT_EQ(messages[0].icon, platform::MessageIcon::kStop);
  // 30 polls of 500 ms.
  EXPECT_EQ(bench.session.Clock().TickCountMs() - start, 30u * a2000::kRevisionWait_ms);
}

TEST(AspectA2000FileTest, ValuesAgeAndTheRecordingIsNeverOverwritten) {
  ReplayBench bench;
  // The session's own files would be named like the recording.
  const std::string path = bench.StandardRecording({DataLine(1)});
  const std::string recorded = testing_support::ReadFileBytes(path);
  bench.monitor->SetBaseFileName(bench.dir.File("recorded"));
  ASSERT_EQ(bench.Connect(path), CMonitorDriver::kConnected);
  EXPECT_NE(bench.session.ErrorText().find("would replace the recording"), std::string::npos);
  ASSERT_EQ(bench.At(1), CMonitorDriver::kNewValues);
  EXPECT_EQ(testing_support::ReadFileBytes(path), recorded);

  bench.session.Clock().Advance(1000);
  bench.At(2);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  bench.session.Clock().Advance(1);
  bench.At(2);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kNoData);
  EXPECT_TRUE(bench.monitor->IsDataValid());
  bench.session.Clock().Advance(14000);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetSQI(), -1.0f);
  EXPECT_EQ(bench.monitor->GetSEF(), -1.0f);
  // The recorded BIS stays on show.
  EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 45.3f);
}

}  // namespace
