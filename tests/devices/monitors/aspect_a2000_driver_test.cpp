#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "devices/monitors/aspect_a2000.h"
#include "devices/monitors/aspect_a2000_connection.h"
#include "devices/monitors/aspect_a2000_test_frames.h"
#include "devices/monitors/monitor_readings.h"
#include "files/data_file.h"
#include "platform/system_mode.h"
#include "platform/version.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::AsText;
using testing_support::Bytes;
using testing_support::Channel1;
using testing_support::Hex;

constexpr int kPort = 2;

// The monitor's side of the line: it reads the frames the driver writes (byte by byte) and
// answers the handshake and the revision request as told.
class A2000Device {
 public:
  explicit A2000Device(platform::FakeSerialLine& line) : line_(line) {
    line.SetResponder([this](platform::FakeSerialLine&, std::string_view written) {
      buffer_.insert(buffer_.end(), written.begin(), written.end());
      TakeFrames();
    });
  }

  // How the device answers.
  bool acknowledge = true;
  int nacksFirst = 0;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> revision = std::pair{1, 7};
  std::function<void()> onRevisionRequest;

  // Frames the computer sent, and their message ids.
  std::vector<Bytes> frames;
  std::vector<std::uint32_t> Ids() const {
    std::vector<std::uint32_t> ids;
    for (const Bytes& f : frames) {
      ids.push_back(f[12] | (f[13] << 8) | (f[14] << 16) |
                    (static_cast<std::uint32_t>(f[15]) << 24));
    }
    return ids;
  }
  int Count(std::uint32_t id) const {
    int count = 0;
    for (std::uint32_t each : Ids()) {
      count += each == id ? 1 : 0;
    }
    return count;
  }

  void Send(const Bytes& bytes) { line_.QueueInput(AsText(bytes)); }

 private:
  void TakeFrames() {
    while (buffer_.size() >= 20) {
      const std::size_t length = 22u + (buffer_[18] | (buffer_[19] << 8));
      if (buffer_.size() < length) {
        return;
      }
      Bytes frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
      frames.push_back(frame);
      Answer(frame);
    }
  }

  void Answer(const Bytes& frame) {
    const std::uint16_t sequenceId = static_cast<std::uint16_t>(frame[2] | (frame[3] << 8));
    const std::uint32_t id = frame[12] | (frame[13] << 8);
    if (id == 116 && nacksFirst > 0) {
      --nacksFirst;
      Send(testing_support::Nack(sequenceId));
    } else if (id == 116 && acknowledge) {
      Send(testing_support::Ack(sequenceId));
    } else if (id == 1004) {
      if (revision) {
        Send(testing_support::RevisionFrame(++sequence_, revision->first, revision->second));
      }
      if (onRevisionRequest) {
        onRevisionRequest();
      }
    }
  }

  platform::FakeSerialLine& line_;
  Bytes buffer_;
  std::uint16_t sequence_ = 100;
};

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

const std::string kRevisionLine =
    "A2000 revision numbers: System rev. 1.00, Host rev. 2.03, Bis eng. rev. \t\t\t\t4.05, FPGA "
    "rev. 1.07, Boot rev. 6.08, Hardware rev. 9.10, Serial ID S12345\r\n";

struct A2000Bench {
  explicit A2000Bench(bool answerWarning = true) {
    if (answerWarning) {
      session.QueueButton1(PromptId::kMonitorConnectionWarning);
    }
    monitor = std::make_unique<CAspectA2000>(&lines, &session.Ui(), session.Clock());
    monitor->SetBaseFileName(dir.File("case"));
    device = std::make_unique<A2000Device>(lines.Line(kPort));
  }

  int OpenAndConnect() {
    monitor->OpenPortByNumber(kPort, CAspectA2000::kBaud, 0, 8, 0, 0);
    return monitor->Connect(session);
  }
  void Connected() {
    ASSERT_EQ(OpenAndConnect(), CMonitorDriver::kConnected);
    device->frames.clear();
  }
  std::uint16_t Poll() { return monitor->CheckForData(true, session.GetRelativeTime()); }
  std::uint16_t Receive(const Bytes& bytes) {
    device->Send(bytes);
    return Poll();
  }
  void Advance(std::uint32_t ms) { session.Clock().Advance(ms); }
  std::vector<std::string> DataLines() const { return ChecksummedLines(dir.File("case.asp")); }
  std::vector<std::string> PromptTexts() const {
    std::vector<std::string> texts;
    for (const testing_support::PromptCall& call : session.Prompts()) {
      texts.push_back(call.text);
    }
    return texts;
  }

  testing_support::TempDir dir;
  testing_support::FakeSession session;
  platform::FakeSerialLineProvider lines;
  std::unique_ptr<CAspectA2000> monitor;
  std::unique_ptr<A2000Device> device;
};

std::string WithMarks(std::string text, std::initializer_list<std::size_t> at) {
  for (std::size_t i : at) {
    text[i] = '|';
  }
  return text;
}

TEST(AspectA2000Test, ConnectsWithHandshakeAndRevision) {
  A2000Bench bench;
  const std::uint32_t start = bench.session.Clock().TickCountMs();
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);

  EXPECT_EQ(bench.lines.Line(kPort).LastSettings().baud, 57600);
  ASSERT_EQ(bench.device->frames.size(), 3u);
  EXPECT_EQ(bench.device->frames[0],
            Hex("BA AB 01 00 0C 00 01 00 04 00 00 00 74 00 00 00 00 00 00 00 86 00"));
  EXPECT_EQ(bench.device->frames[1],
            Hex("BA AB 02 00 0C 00 01 00 06 00 00 00 EC 03 00 00 00 00 00 00 04 01"));
  EXPECT_EQ(bench.device->frames[2],
            Hex("BA AB 03 00 0D 00 01 00 04 00 00 00 73 00 00 00 00 00 01 00 01 8A 00"));
  // Written one byte at a time.
  EXPECT_EQ(bench.lines.Line(kPort).Writes().size(), 22u + 22u + 23u);

  const std::vector<testing_support::PromptCall> prompts = bench.session.Prompts();
  ASSERT_EQ(prompts.size(), 6u);
  EXPECT_EQ(prompts[0].text, CAspectA2000::kWarningText);
  EXPECT_EQ(prompts[0].type, 1);
  EXPECT_TRUE(prompts[0].waitForAnswer);
  EXPECT_EQ(prompts[1].text, CAspectA2000::kCheckingText);
  EXPECT_EQ(prompts[1].type, 0);
  EXPECT_TRUE(prompts[1].waitForChannel);
  EXPECT_EQ(prompts[2].text,
            "A-2000 not found    |        \t\t\t\r\nPlease switch on the device & check "
            "connection.");
  EXPECT_FALSE(prompts[2].waitForChannel);
  // The request goes out with the first poll; the revision is handled by the second.
  const std::string check(a2000::kRevisionCheckText);
  EXPECT_EQ(prompts[3].text, WithMarks(check, {32}));
  EXPECT_EQ(prompts[3].type, 0);
  EXPECT_EQ(prompts[4].text, WithMarks(check, {32, 33}));
  EXPECT_EQ(prompts[5].text, kRevisionLine);
  EXPECT_EQ(prompts[5].type, 15);

  EXPECT_EQ(bench.monitor->GetRevisionIndex(), 2);
  EXPECT_TRUE(bench.monitor->RevisionKnownEvent().IsSet());
  EXPECT_EQ(bench.monitor->GetMonitorType(), CEegMonitor::kAspectA2000);
  // Connected, but no processed values yet: nothing is valid.
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  EXPECT_EQ(bench.monitor->GetSQI(), -1.0f);
  EXPECT_LT(bench.session.Clock().TickCountMs() - start, 1500u);

  const std::string version(kVersionText);
  const std::vector<std::string> lines = bench.DataLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "PELORAN application A2000 data file. " + version + " .\n");
  EXPECT_EQ(lines[1], kRevisionLine);
  EXPECT_EQ(lines[2], a2000::GroupLabelLine());
  EXPECT_EQ(lines[3], a2000::ColumnNameLine());
  EXPECT_EQ(lines[4], a2000::ColumnUnitLine());
  EXPECT_EQ(testing_support::ReadFileBytes(bench.dir.File("case.aaa")),
            "PELORAN application A2000 dump data file. " + version + " .\n");

  // A second Connect does nothing.
  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kConnected);
  EXPECT_EQ(bench.session.Prompts().size(), 6u);
}

TEST(AspectA2000Test, ProcessedVariablesReachValuesSampleAndDataLine) {
  A2000Bench bench;
  bench.Connected();
  bench.session.SetRelativeTime(42);
  ASSERT_EQ(bench.Receive(testing_support::VariablesFrame(7)), CMonitorDriver::kNewValues);

  CAspectA2000& monitor = *bench.monitor;
  EXPECT_EQ(monitor.GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_TRUE(monitor.IsDataValid());
  EXPECT_FLOAT_EQ(monitor.GetBIS(), 45.3f);
  EXPECT_FLOAT_EQ(monitor.GetSEF(), 22.0f);
  EXPECT_FLOAT_EQ(monitor.GetEMG(), 33.33f);
  EXPECT_FLOAT_EQ(monitor.GetSuppressionRatio(), 10.0f);
  EXPECT_FLOAT_EQ(monitor.GetSQI(), 95.0f);
  EXPECT_EQ(monitor.GetMEF(), -1.0f);
  EXPECT_TRUE(monitor.IsSQIOk());

  MonitorReadings sample;
  ASSERT_TRUE(TakeEegSample(system_mode::kReal, monitor, MonitorReadings{}, sample));
  EXPECT_FLOAT_EQ(sample.bis, 45.3f);
  EXPECT_FLOAT_EQ(sample.emg_dB, 33.33f);
  EXPECT_EQ(sample.mef_Hz, 0.0f);
  // The next sample without a new message holds nothing.
  EXPECT_FALSE(TakeEegSample(system_mode::kReal, monitor, MonitorReadings{}, sample));
  EXPECT_EQ(sample.bis, 0.0f);

  // One line for the message, one for the store interval.
  bench.session.SetRelativeTime(50);
  monitor.WriteDataLine(50);
  const std::vector<std::string> lines = bench.DataLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], ",42" + testing_support::kDefaultDataColumns);
  EXPECT_EQ(lines[6], ",50" + testing_support::kDefaultDataColumns);
}

TEST(AspectA2000Test, SqiGatesAtFifteen) {
  struct Case {
    std::int32_t quality;  // tenths of a percent
    bool valuesShown;
    std::int16_t status;
  };
  const std::vector<Case> cases = {
      {151, true, MonitorStatus::kOk},
      {150, true, MonitorStatus::kLowSignalQuality},
      {149, false, MonitorStatus::kLowSignalQuality},
      {0, false, MonitorStatus::kLowSignalQuality},
  };
  for (const Case& c : cases) {
    A2000Bench bench;
    bench.Connected();
    Channel1 channel;
    channel.bisQuality = c.quality;
    ASSERT_EQ(bench.Receive(testing_support::VariablesFrame(7, channel)),
              CMonitorDriver::kNewValues);
    CAspectA2000& monitor = *bench.monitor;
    EXPECT_EQ(monitor.GetMonitorStatus(), c.status) << c.quality;
    EXPECT_FLOAT_EQ(monitor.GetSQI(), static_cast<float>(c.quality / 10.0)) << c.quality;
    EXPECT_EQ(monitor.IsSQIOk(), c.valuesShown) << c.quality;
    if (c.valuesShown) {
      EXPECT_FLOAT_EQ(monitor.GetBIS(), 45.3f) << c.quality;
      EXPECT_FLOAT_EQ(monitor.GetEMG(), 33.33f) << c.quality;
    } else {
      EXPECT_EQ(monitor.GetBIS(), -1.0f) << c.quality;
      EXPECT_EQ(monitor.GetSEF(), -1.0f) << c.quality;
      EXPECT_EQ(monitor.GetEMG(), -1.0f) << c.quality;
      EXPECT_EQ(monitor.GetSuppressionRatio(), -1.0f) << c.quality;
    }
  }
  // A good value after a low one ends the condition.
  A2000Bench bench;
  bench.Connected();
  Channel1 low;
  low.bisQuality = 100;
  bench.Receive(testing_support::VariablesFrame(7, low));
  ASSERT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kLowSignalQuality);
  bench.Receive(testing_support::VariablesFrame(8));
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
}

TEST(AspectA2000Test, BisFieldFollowsTheRevision) {
  struct Case {
    std::uint8_t minor;
    std::int16_t index;
    float bis;
  };
  for (const Case& c : {Case{4, 0, 40.0f}, Case{6, 1, 45.3f}, Case{7, 2, 45.3f}}) {
    A2000Bench bench;
    bench.device->revision = std::pair<std::uint8_t, std::uint8_t>{1, c.minor};
    bench.Connected();
    EXPECT_EQ(bench.monitor->GetRevisionIndex(), c.index);
    bench.Receive(testing_support::VariablesFrame(7));
    EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), c.bis) << int(c.minor);
  }
}

TEST(AspectA2000Test, UnsupportedRevisionIsRefusedAfterThirtyPolls) {
  A2000Bench bench;
  bench.device->revision = std::pair<std::uint8_t, std::uint8_t>{1, 5};
  bench.session.QueueButton1(PromptId::kMonitorNotLocated);
  const std::uint32_t start = bench.session.Clock().TickCountMs();
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kUnusable);

  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kSetupError);
  EXPECT_EQ(bench.monitor->GetRevisionIndex(), -1);
  const std::vector<std::string> messages = bench.session.Ui().MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], CAspectA2000::kNotSupportedText);
  EXPECT_EQ(bench.session.Ui().Messages()[0].icon, platform::MessageIcon::kStop);
  // Every revision message was answered with 115, and the requests kept coming.
  // A request every other poll: 15 of them, each answered, each answer answered with 115.
  EXPECT_EQ(bench.device->Count(1004), 15);
  EXPECT_EQ(bench.device->Count(115), 15);
  const std::vector<std::string> texts = bench.PromptTexts();
  const std::string lastOfPass =
      WithMarks(std::string(a2000::kRevisionCheckText), {32, 33, 34, 35, 36, 37, 38, 39, 40, 41});
  EXPECT_EQ(lastOfPass, "A-2000 found. Checking revision ||||||||||  .");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), lastOfPass), 3);
  EXPECT_EQ(texts.back(), CAspectA2000::kNotLocatedText);
  // The handshake (22 bytes at 4 ms, one poll of 30 ms), then 15 pairs of polls: one sends
  // the request (88 ms) and waits 500 ms, the next sends 115 (92 ms) and waits 500 ms.
  EXPECT_EQ(bench.session.Clock().TickCountMs() - start, 88u + 30u + 15u * (588u + 592u));
  EXPECT_TRUE(bench.session.UnansweredPrompts().empty());
}

TEST(AspectA2000Test, MissingMonitorIsReportedAfterThreeAttempts) {
  A2000Bench bench;
  bench.device->acknowledge = false;
  bench.session.QueueButton1(PromptId::kMonitorRetry);
  bench.session.QueueButton1(PromptId::kMonitorRetry);
  bench.session.QueueButton1(PromptId::kMonitorNotLocated);
  const std::uint32_t start = bench.session.Clock().TickCountMs();
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kUnusable);

  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kSetupError);
  // Three sends per attempt, each with a new sequence id and message sequence.
  ASSERT_EQ(bench.device->frames.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(bench.device->frames[i][2], i + 1);
    EXPECT_EQ(bench.device->frames[i][16], i);
  }
  const std::string progress(CAspectA2000::kNotFoundProgressText);
  const std::vector<std::string> texts = bench.PromptTexts();
  const std::vector<std::string> expected = {
      std::string(CAspectA2000::kWarningText),
      std::string(CAspectA2000::kCheckingText),
      WithMarks(progress, {20}),
      std::string(CAspectA2000::kRetryText) + "2 more times.Press OK to retry.",
      WithMarks(progress, {19, 20}),
      std::string(CAspectA2000::kRetryText) + "1 more times.Press OK to retry.",
      WithMarks(progress, {18, 19, 20}),
      std::string(CAspectA2000::kNotLocatedText),
  };
  EXPECT_EQ(texts, expected);
  // 9 sends of 22 bytes at 4 ms and 40 polls of 30 ms each: the start never hangs.
  EXPECT_EQ(bench.session.Clock().TickCountMs() - start, 9u * (22u * 4u + 40u * 30u));
  EXPECT_TRUE(bench.session.UnansweredPrompts().empty());
}

TEST(AspectA2000Test, NackMakesTheHandshakeGoAgainAtOnce) {
  A2000Bench bench;
  bench.device->nacksFirst = 1;
  ASSERT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnected);
  ASSERT_GE(bench.device->frames.size(), 2u);
  EXPECT_EQ(bench.device->frames[1],
            Hex("BA AB 02 00 0C 00 01 00 04 00 00 00 74 00 00 00 01 00 00 00 88 00"));
  // Only one attempt was needed: no retry question.
  for (const std::string& text : bench.PromptTexts()) {
    EXPECT_EQ(text.find("Cannot get connected"), std::string::npos);
  }
}

TEST(AspectA2000Test, ClosingTheSessionStopsTheConnection) {
  {
    A2000Bench bench;
    bench.device->acknowledge = false;
    bench.session.QueueClose(PromptId::kMonitorRetry);
    EXPECT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnectStopped);
  }
  {
    A2000Bench bench;
    bench.device->revision.reset();
    bench.device->onRevisionRequest = [&bench] { bench.session.Stop(); };
    const std::uint32_t start = bench.session.Clock().TickCountMs();
    EXPECT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnectStopped);
    EXPECT_EQ(bench.device->Count(1004), 1);
    EXPECT_LT(bench.session.Clock().TickCountMs() - start, 1000u);
  }
  {
    A2000Bench bench(false);
    bench.session.QueueClose(PromptId::kMonitorConnectionWarning);
    EXPECT_EQ(bench.OpenAndConnect(), CMonitorDriver::kConnectStopped);
    EXPECT_TRUE(bench.device->frames.empty());
  }
}

TEST(AspectA2000Test, SilenceRaisesNoDataThenDeviceNotFound) {
  A2000Bench bench;
  bench.Connected();
  bench.device->revision.reset();
  bench.Receive(testing_support::VariablesFrame(7));
  ASSERT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  const std::size_t lines = bench.DataLines().size();

  bench.Advance(1000);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  bench.Advance(1);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kNoData);
  std::string text;
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kNoData);
  EXPECT_EQ(text, MonitorStatus::Text(MonitorStatus::kNoData));
  EXPECT_TRUE(bench.device->frames.empty());

  // 15 s without a message: 41, and a revision request every second from then on.
  bench.Advance(13999);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kNoData);
  EXPECT_TRUE(bench.monitor->IsDataValid());
  bench.Advance(1);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kDeviceNotFound);
  EXPECT_EQ(bench.device->Count(1004), 1);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  EXPECT_EQ(bench.monitor->GetSQI(), -1.0f);
  bench.monitor->WriteDataLine(99);
  EXPECT_EQ(bench.DataLines().size(), lines);

  bench.Advance(500);
  bench.Poll();
  EXPECT_EQ(bench.device->Count(1004), 1);
  bench.Advance(1000);
  bench.Poll();
  EXPECT_EQ(bench.device->Count(1004), 2);

  // The monitor speaks again: the status falls with the next message.
  bench.Receive(testing_support::VariablesFrame(8));
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_TRUE(bench.monitor->IsDataValid());
}

TEST(AspectA2000Test, GarbageRaisesReceiveErrorAndFramesBehindItAreFound) {
  A2000Bench bench;
  bench.Connected();
  EXPECT_EQ(bench.Receive(Hex("00 11 22 AB 33")), CMonitorDriver::kNothingNew);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);

  // A bad checksum, an unknown message and an unknown type in front of a good frame: all are
  // worked off within the same call.
  Bytes stream = Hex("BA AB 01 00 00 00 02 00 04 00");
  const Bytes unknownId = Hex("BA AB 01 00 0C 00 01 00 04 00 00 00 0D F0 AD 0B 00 00 00 00 00 00");
  stream.insert(stream.end(), unknownId.begin(), unknownId.end());
  const Bytes type9 = Hex("BA AB 01 00 00 00 09 00 0A 00");
  stream.insert(stream.end(), type9.begin(), type9.end());
  const Bytes good = testing_support::VariablesFrame(9);
  stream.insert(stream.end(), good.begin(), good.end());
  EXPECT_EQ(bench.Receive(stream), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 45.3f);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
}

TEST(AspectA2000Test, OneFramePerCall) {
  A2000Bench bench;
  bench.Connected();
  Bytes two = testing_support::Ack(50);
  const Bytes values = testing_support::VariablesFrame(11);
  two.insert(two.end(), values.begin(), values.end());
  EXPECT_EQ(bench.Receive(two), CMonitorDriver::kNothingNew);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(),
            CMonitorDriver::kReceiveBufferSize - values.size());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
}

TEST(AspectA2000Test, FramesSplitAcrossReadsAreCompleted) {
  const Bytes frame = testing_support::VariablesFrame(12);
  for (std::size_t split : {std::size_t{1}, std::size_t{5}, std::size_t{15}, std::size_t{200}}) {
    A2000Bench bench;
    bench.Connected();
    const Bytes head(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(split));
    const Bytes tail(frame.begin() + static_cast<std::ptrdiff_t>(split), frame.end());
    EXPECT_EQ(bench.Receive(head), CMonitorDriver::kIncompleteFrame) << split;
    EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize - split);
    bench.Advance(900);
    EXPECT_EQ(bench.Poll(), CMonitorDriver::kIncompleteFrame) << split;
    bench.Advance(10);
    EXPECT_EQ(bench.Receive(tail), CMonitorDriver::kNewValues) << split;
    EXPECT_FLOAT_EQ(bench.monitor->GetBIS(), 45.3f) << split;
  }
}

TEST(AspectA2000Test, FrameCutOffIsDroppedOnceTheLineIsQuiet) {
  A2000Bench bench;
  bench.Connected();
  const Bytes frame = testing_support::VariablesFrame(13);
  const Bytes cut(frame.begin(), frame.begin() + 100);
  EXPECT_EQ(bench.Receive(cut), CMonitorDriver::kIncompleteFrame);
  bench.Advance(1000);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kIncompleteFrame);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize - 100);
  bench.Advance(1);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kIncompleteFrame);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize - 99);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNothingNew);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);

  EXPECT_EQ(bench.Receive(frame), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
}

TEST(AspectA2000Test, ClosedPortIsSkippedWithItsClosedValues) {
  A2000Bench bench;
  CAspectA2000& monitor = *bench.monitor;
  EXPECT_EQ(monitor.Connect(bench.session), CMonitorDriver::kConnected);
  EXPECT_TRUE(bench.session.Prompts().empty());
  EXPECT_EQ(monitor.CheckForData(true, 5), CMonitorDriver::kNotSetUp);
  std::string text;
  EXPECT_EQ(monitor.GetStatus(text), SerialError::kInvalidPort);
  EXPECT_FALSE(monitor.IsDataValid());
  for (float value : {monitor.GetBIS(), monitor.GetSEF(), monitor.GetMEF(), monitor.GetEMG(),
                      monitor.GetSQI(), monitor.GetSuppressionRatio()}) {
    EXPECT_EQ(value, -1.0f);
  }
  monitor.WriteDataLine(5);
  EXPECT_FALSE(std::filesystem::exists(bench.dir.File("case.asp")));
}

TEST(AspectA2000Test, RandomBytesNeverCrashNorLeakValuesOutOfRange) {
  A2000Bench bench;
  bench.Connected();
  bench.device->revision.reset();
  std::mt19937 random(4711u);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 7);
  int values = 0;
  for (int round = 0; round < 400; ++round) {
    Bytes chunk;
    const int what = pick(random);
    if (what < 4) {
      chunk.resize(static_cast<std::size_t>(byte(random)) * 4);
      std::generate(chunk.begin(), chunk.end(), [&] { return byte(random); });
    } else if (what < 6) {
      Bytes payload(364);
      std::generate(payload.begin(), payload.end(), [&] { return byte(random); });
      chunk = testing_support::DataFrame(static_cast<std::uint16_t>(round), 255, 53, payload);
    } else if (what < 7) {
      chunk = testing_support::VariablesFrame(static_cast<std::uint16_t>(round));
      chunk.resize(static_cast<std::size_t>(byte(random)) + 1);
    } else {
      chunk.assign(7000, 0x55);  // more than the buffer holds, without any frame start
    }
    bench.device->Send(chunk);
    for (int poll = 0; poll < 5; ++poll) {
      bench.Advance(static_cast<std::uint32_t>(byte(random)) * 2);
      if (bench.Poll() == CMonitorDriver::kNewValues) {
        ++values;
      }
      MonitorReadings sample;
      TakeEegSample(system_mode::kReal, *bench.monitor, MonitorReadings{}, sample);
      for (float value : {sample.bis, sample.sef_Hz, sample.emg_dB, bench.monitor->GetSQI(),
                          bench.monitor->GetSuppressionRatio()}) {
        ASSERT_TRUE(value == -1.0f || (value >= 0.0f && value <= 100.0f)) << value;
      }
      ASSERT_LE(bench.monitor->GetSEF(), 30.0f);
    }
  }
  EXPECT_GT(values, 50);
}

}  // namespace
