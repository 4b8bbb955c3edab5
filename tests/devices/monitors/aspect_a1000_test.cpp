#include "devices/monitors/aspect_a1000.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "devices/monitors/a1000_test_frames.h"
#include "devices/monitors/monitor_readings.h"
#include "files/data_file.h"
#include "platform/system_mode.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::A1000TestFrame;
using testing_support::FakeSession;
using testing_support::kA1000Channel12;
using testing_support::kA1000Channel34;

constexpr std::size_t kBis = 21;
constexpr std::size_t kSef312 = 17;
constexpr std::size_t kMef312 = 18;
constexpr std::size_t kRatio312 = 16;

// A session that the user closes once its clock has reached a given tick count, as the one
// way to end a connection that waits for a silent monitor.
class ClosingSession final : public FakeSession {
 public:
  void CloseAt(std::uint32_t tick) { closeAt_ = tick; }
  bool IsRunning() const override {
    auto* self = const_cast<ClosingSession*>(this);
    if (closeAt_.has_value() && self->Clock().TickCountMs() >= *closeAt_) {
      self->Stop();
    }
    return FakeSession::IsRunning();
  }

 private:
  std::optional<std::uint32_t> closeAt_;
};

A1000TestFrame FrameWithBis(float bis, std::string revision = "3.12") {
  A1000TestFrame frame;
  frame.revision = std::move(revision);
  frame.SetBoth(kBis, bis);
  return frame;
}

// A data-file line as a checksummed text file holds it.
std::string Checked(const std::string& text) {
  return text.substr(0, text.size() - 1) + "\t" + static_cast<char>(CDataFile::Checksum(text)) +
         "\r\n";
}

struct A1000Bench {
  static constexpr int kPort = 1;

  A1000Bench() {
    monitor = std::make_unique<CAspectA1000>(&lines, &session.Ui(), session.Clock());
    monitor->SetBaseFileName(dir.File("case"));
  }

  platform::FakeSerialLine& Line() { return lines.Line(kPort); }
  void Open() { monitor->OpenPortByNumber(kPort, CAspectA1000::kBaud, 0, 8, 0, 0); }
  // Opens the port, acknowledges the warning and connects; `first` arrives once the driver
  // listens.
  int Connect(const std::string& first) {
    Open();
    session.QueueButton1(PromptId::kMonitorConnectionWarning);
    Line().ScriptChunks({first});
    return monitor->Connect(session);
  }
  int ConnectWithBis(float bis) {
    const int result = Connect(FrameWithBis(bis).Bytes());
    monitor->TakeNewData();
    return result;
  }
  void Receive(const std::string& bytes) { Line().QueueInput(bytes); }
  std::uint16_t Poll() { return monitor->CheckForData(true, session.GetRelativeTime()); }
  void Advance(std::uint32_t ms) { session.Clock().Advance(ms); }
  std::string DataFileBytes() const { return testing_support::ReadFileBytes(dir.File("case.asp")); }
  std::string DumpFileBytes() const { return testing_support::ReadFileBytes(dir.File("case.aaa")); }

  testing_support::TempDir dir;
  ClosingSession session;
  platform::FakeSerialLineProvider lines;
  std::unique_ptr<CAspectA1000> monitor;
};

std::string Repeated(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += piece;
  }
  return all;
}

TEST(AspectA1000Test, ClosedPortGivesTheDefaultMonitorsValues) {
  A1000Bench bench;
  CAspectA1000& monitor = *bench.monitor;
  std::string text;
  EXPECT_EQ(monitor.GetStatus(text), SerialError::kInvalidPort);
  EXPECT_EQ(monitor.GetMonitorStatus(), MonitorStatus::kSetupError);
  EXPECT_EQ(monitor.GetMonitorType(), CEegMonitor::kAspectA1000);
  EXPECT_EQ(monitor.CheckForData(true, 5), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(monitor.Connect(bench.session), CMonitorDriver::kNotConnected);
  EXPECT_FALSE(monitor.IsDataValid());
  EXPECT_EQ(monitor.GetMEF(), 0.0f);
  EXPECT_EQ(monitor.GetSQI(), 100.0f);
  EXPECT_EQ(monitor.GetBIS(), -1.0f);
  EXPECT_EQ(monitor.GetSEF(), -1.0f);
  EXPECT_EQ(monitor.GetSuppressionRatio(), -1.0f);
  EXPECT_EQ(monitor.GetEMG(), -1.0f);
  EXPECT_TRUE(bench.session.Prompts().empty());

  // What the session's data line and sample take from it.
  MonitorReadings readings;
  ReadEegValues(0, monitor, MonitorReadings{}, readings);
  EXPECT_EQ(readings.mef_Hz, 0.0f);
  EXPECT_EQ(readings.sqi_percent, 100.0f);
  EXPECT_EQ(readings.bis, -1.0f);
  MonitorReadings sample;
  EXPECT_FALSE(TakeEegSample(0, monitor, MonitorReadings{}, sample));
  monitor.WriteDataLine(5);
  EXPECT_TRUE(bench.DataFileBytes().empty());
}

TEST(AspectA1000Test, ConnectionShowsTheWarningWaitsForAFrameAndWritesTheFileHead) {
  A1000Bench bench;
  ASSERT_EQ(bench.Connect(FrameWithBis(50.0f).Bytes()), CMonitorDriver::kConnected);

  const std::vector<testing_support::PromptCall> prompts = bench.session.Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].text,
            "WARNING, regarding ASPECT A-1000/2000 monitor: this is an experimental set-up. Since "
            "part of the decisions are made based upon ARTEFACT flags, the user should not change "
            "artefact flag settings. Since it is not possible to display detailed monitor errors "
            "and warnings you should check monitor display for DETAILED information.");
  EXPECT_EQ(prompts[0].type, 1);
  EXPECT_TRUE(prompts[0].waitForChannel);
  EXPECT_TRUE(prompts[0].waitForAnswer);
  EXPECT_EQ(prompts[1].text,
            "Checking for your Aspect A-1000/2000 monitor... \r\n Please wait. This can take "
            "some seconds");
  EXPECT_EQ(prompts[1].type, 0);
  EXPECT_TRUE(prompts[1].waitForChannel);
  EXPECT_GE(bench.Line().PurgeInputCount(), 1);
  EXPECT_GE(bench.Line().PurgeOutputCount(), 1);
  EXPECT_TRUE(bench.Line().Written().empty());

  EXPECT_EQ(bench.monitor->GetRevisionIndex(), 1);
  EXPECT_TRUE(bench.monitor->RevisionKnownEvent().IsSet());
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.monitor->GetBIS(), 50.0f);
  EXPECT_TRUE(bench.monitor->TakeNewData());

  const std::string names =
      ",BisQuality,PowSpectrQuality,SSRSignalQuality,AsymmQuality,ADeltaPow,AThetaPow,AAlphaPow,"
      "ABetaPow,TotalPow,Usr1Pow,Usr2Pow,RDeltaPow,RThetaPow,RAlphaPow,RBetaPow,UsrRatio,"
      "SuppressionRatio,SEF,MEF,Assymmetry,Alternate2BIS,BIS,AlternateBIS,EMG1,EMG2";
  const std::string units =
      ",%,%,%,%,dB,dB,dB,dB,dB,dB,dB,%,%,%,%,%,%,Hz,Hz,%,Unit,Unit,Unit,dB,dB";
  const std::string channels = ",,Channel1 ,Channel2 ,Channel3 ,Channel4 ,Channel12,Channel34" +
                               Repeated(",Channel1 ", 25) + Repeated(",Channel2 ", 25) +
                               Repeated(",Channel3 ", 25) + Repeated(",Channel4 ", 25) +
                               Repeated(",Channel12", 25) + Repeated(",Channel34", 25) + "\n";
  const std::string expected =
      Checked(std::string(CDataFile::kHeaderText) + "\n") +
      Checked("PELORAN application A1000 data file. Version 3.28 -  19th of october 2001 .\n") +
      Checked("Host Revision Number v. 3.12 \r\n") + Checked(channels) +
      Checked(",Time" + Repeated(",Artefacts", 6) + Repeated(names, 6) + "\n") +
      Checked(",Seconds" + Repeated(",Hex", 6) + Repeated(units, 6) + "\n");
  EXPECT_EQ(bench.DataFileBytes(), expected);
  EXPECT_EQ(bench.DumpFileBytes(),
            "PELORAN application A1000 dump data file. Version 3.28 -  19th of october 2001 .\n");
  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kNotConnected);
}

TEST(AspectA1000Test, OlderHostRevisionNamesItsOwnColumns) {
  const std::string names = CAspectA1000::NameHeaderLine(0);
  EXPECT_EQ(names.substr(0, 80),
            ",Time,Artefacts,Artefacts,Artefacts,Artefacts,Artefacts,Artefacts,BisQuality,Pow");
  EXPECT_NE(names.find(",AsymmQuality,       ,ADeltaPow,"), std::string::npos);
  EXPECT_NE(names.find(",RBetaPow,UsrRatio,SuppressionRatio,SEF,MEF,Assymmetry,BIS,Altern"),
            std::string::npos);
  EXPECT_EQ(names.find("Alternate2BIS"), std::string::npos);
  const std::string units = CAspectA1000::UnitHeaderLine(0);
  EXPECT_EQ(units.substr(0, 44), ",Seconds,Hex,Hex,Hex,Hex,Hex,Hex,%,%,%,%,,dB");
}

TEST(AspectA1000Test, EachRevisionTakesItsOwnSlots) {
  struct Case {
    std::string revision;
    std::size_t sef;
    std::size_t mef;
    std::size_t ratio;
  };
  for (const Case& c : {Case{"3.12", 17, 18, 16}, Case{"2.51", 18, 19, 17}}) {
    A1000TestFrame frame;
    frame.revision = c.revision;
    for (std::size_t variable = 0; variable < 25; ++variable) {
      frame.SetBoth(variable, static_cast<float>(variable) + 0.25f);
    }
    A1000Bench bench;
    ASSERT_EQ(bench.Connect(frame.Bytes()), CMonitorDriver::kConnected) << c.revision;
    EXPECT_EQ(bench.monitor->GetSEF(), static_cast<float>(c.sef) + 0.25f) << c.revision;
    EXPECT_EQ(bench.monitor->GetMEF(), static_cast<float>(c.mef) + 0.25f) << c.revision;
    EXPECT_EQ(bench.monitor->GetSuppressionRatio(), static_cast<float>(c.ratio) + 0.25f)
        << c.revision;
    EXPECT_EQ(bench.monitor->GetBIS(), 21.25f) << c.revision;

    // The sample takes MEF, not EMG, from an A-1000.
    MonitorReadings sample;
    sample.emg_dB = -5.0f;
    ASSERT_TRUE(TakeEegSample(system_mode::kReal, *bench.monitor, MonitorReadings{}, sample));
    EXPECT_EQ(sample.bis, 21.25f) << c.revision;
    EXPECT_EQ(sample.sef_Hz, static_cast<float>(c.sef) + 0.25f) << c.revision;
    EXPECT_EQ(sample.mef_Hz, static_cast<float>(c.mef) + 0.25f) << c.revision;
    EXPECT_EQ(sample.emg_dB, 0.0f) << c.revision;
    EXPECT_FALSE(TakeEegSample(system_mode::kReal, *bench.monitor, MonitorReadings{}, sample));
    EXPECT_EQ(sample.mef_Hz, 0.0f) << c.revision;
  }
}

TEST(AspectA1000Test, ValuesAreTheMeanOfTheCleanSums) {
  struct Case {
    const char* what;
    std::uint32_t artefacts12;
    float bis12;
    std::uint32_t artefacts34;
    float bis34;
    std::uint16_t result;
    float bis;
    std::int16_t status;
  };
  const std::vector<Case> cases = {
      {"40 and 50", 0, 40.0f, 0, 50.0f, CMonitorDriver::kNewValues, 45.0f, MonitorStatus::kOk},
      {"0 and 45", 0, 0.0f, 0, 45.0f, CMonitorDriver::kNewValues, 45.0f, MonitorStatus::kOk},
      {"Channel12 disturbed", 0x0010, 40.0f, 0, 50.0f, CMonitorDriver::kNewValues, 50.0f,
       MonitorStatus::kOk},
      {"both disturbed", 0x0001, 40.0f, 0x1000, 50.0f, CMonitorDriver::kNotSetUp, 60.0f,
       MonitorStatus::kTooManyArtefacts},
  };
  for (const Case& c : cases) {
    A1000Bench bench;
    ASSERT_EQ(bench.ConnectWithBis(60.0f), CMonitorDriver::kConnected);
    A1000TestFrame frame;
    frame.artefacts[kA1000Channel12] = c.artefacts12;
    frame.artefacts[kA1000Channel34] = c.artefacts34;
    frame.At(kA1000Channel12, kBis) = c.bis12;
    frame.At(kA1000Channel34, kBis) = c.bis34;
    bench.Advance(1000);
    bench.Receive(frame.Bytes());
    EXPECT_EQ(bench.Poll(), c.result) << c.what;
    EXPECT_EQ(bench.monitor->GetBIS(), c.bis) << c.what;
    EXPECT_EQ(bench.monitor->GetMonitorStatus(), c.status) << c.what;
    EXPECT_EQ(bench.monitor->TakeNewData(), c.result == CMonitorDriver::kNewValues) << c.what;
    EXPECT_EQ(bench.monitor->GetLastValidMessageTime(), bench.session.Clock().TickCountMs());
  }
}

// A value the monitor could not compute (negative), or one outside what it can measure, keeps
// the frame from giving values; the good values of the frame are still kept.
TEST(AspectA1000Test, ValuesOutOfTheirRangeGiveNoNewData) {
  struct Case {
    const char* what;
    std::size_t slot;
    float value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {"negative BIS", kBis, -1.0f},          {"BIS above 100", kBis, 100.5f},
      {"BIS not a number", kBis, nan},        {"negative ratio", kRatio312, -0.01f},
      {"ratio above 100", kRatio312, 101.0f}, {"infinite SEF", kSef312, inf},
      {"negative MEF", kMef312, -3.0f},
  };
  for (const Case& c : cases) {
    A1000Bench bench;
    ASSERT_EQ(bench.ConnectWithBis(60.0f), CMonitorDriver::kConnected);
    A1000TestFrame frame = FrameWithBis(40.0f);
    frame.SetBoth(kSef312, 12.0f);
    frame.SetBoth(kMef312, 8.0f);
    frame.SetBoth(kRatio312, 5.0f);
    frame.SetBoth(c.slot, c.value);
    bench.Advance(1000);
    bench.Receive(frame.Bytes());
    EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp) << c.what;
    EXPECT_FALSE(bench.monitor->TakeNewData()) << c.what;
    EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kTooManyArtefacts) << c.what;
    EXPECT_EQ(bench.monitor->GetBIS(), c.slot == kBis ? 60.0f : 40.0f) << c.what;
    EXPECT_TRUE(bench.monitor->GetSEF() >= 0.0f && bench.monitor->GetSEF() <= 128.0f) << c.what;
    EXPECT_TRUE(bench.monitor->GetMEF() >= 0.0f && bench.monitor->GetMEF() <= 128.0f) << c.what;
    const float ratio = bench.monitor->GetSuppressionRatio();
    EXPECT_TRUE(ratio >= 0.0f && ratio <= 100.0f) << c.what;
  }
}

TEST(AspectA1000Test, FrameInPiecesIsAssembledAndAStuckOneDropped) {
  A1000Bench bench;
  ASSERT_EQ(bench.ConnectWithBis(60.0f), CMonitorDriver::kConnected);
  const std::string frame = FrameWithBis(44.0f).Bytes();
  bench.Receive(frame.substr(0, 300));
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
  bench.Advance(330);
  bench.Receive(frame.substr(300));
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetBIS(), 44.0f);
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);

  // The rest of this frame never comes.
  bench.Receive(FrameWithBis(30.0f).Bytes().substr(0, 400));
  bench.Poll();
  bench.Advance(1000);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize - 400);
  bench.Advance(1);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);

  bench.Receive(FrameWithBis(33.0f).Bytes());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetBIS(), 33.0f);
}

TEST(AspectA1000Test, GarbageIsSkippedAndABadChecksumReported) {
  A1000Bench bench;
  ASSERT_EQ(bench.ConnectWithBis(60.0f), CMonitorDriver::kConnected);
  // Bytes before a sync byte and false starts go silently.
  bench.Receive("noise\x01\x02" + std::string("\xAB\x06\xAB", 3) + FrameWithBis(41.0f).Bytes());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetBIS(), 41.0f);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);

  std::string damaged = FrameWithBis(20.0f).Bytes();
  damaged[100] = static_cast<char>(damaged[100] ^ 0x40);
  bench.Receive(damaged);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kReceiveError);
  EXPECT_EQ(bench.monitor->GetBIS(), 41.0f);

  bench.Receive(FrameWithBis(42.0f).Bytes());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.monitor->GetBIS(), 42.0f);
}

TEST(AspectA1000Test, SilenceMakesTheDeviceNotFoundAndTheDataInvalid) {
  A1000Bench bench;
  ASSERT_EQ(bench.ConnectWithBis(60.0f), CMonitorDriver::kConnected);
  A1000TestFrame frame = FrameWithBis(48.0f);
  frame.SetBoth(kMef312, 9.5f);
  bench.Receive(frame.Bytes());
  ASSERT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  const std::size_t connected = bench.DataFileBytes().size();

  bench.Advance(15000);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.monitor->GetBIS(), 48.0f);
  bench.Advance(1);
  EXPECT_EQ(bench.monitor->CheckForData(false, 0), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  bench.Poll();
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kDeviceNotFound);
  std::string text;
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kDeviceNotFound);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  EXPECT_EQ(bench.monitor->GetSEF(), -1.0f);
  EXPECT_EQ(bench.monitor->GetMEF(), 9.5f);  // MEF has no gate
  EXPECT_FALSE(bench.monitor->IsSQIOk());
  bench.monitor->WriteDataLine(16);
  EXPECT_EQ(bench.DataFileBytes().size(), connected);

  bench.Receive(FrameWithBis(52.0f).Bytes());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_EQ(bench.monitor->GetBIS(), 52.0f);
}

TEST(AspectA1000Test, DataLineHoldsTheArtefactWordsAndAllValues) {
  A1000Bench bench;
  A1000TestFrame frame = FrameWithBis(45.5f);
  frame.artefacts = {0x0200, 0, 0xABCDE, 0x1, 0, 0xFFFFFFFF};
  frame.values[0] = 1.5f;
  frame.values[149] = 123.456f;
  frame.values[1] = -2.25f;
  ASSERT_EQ(bench.Connect(frame.Bytes()), CMonitorDriver::kConnected);
  const std::size_t head = bench.DataFileBytes().size();
  bench.monitor->WriteDataLine(7);

  std::vector<std::string> values(150, " 0.000");
  values[0] = " 1.500";
  values[1] = "-2.250";
  values[4 * 25 + kBis] = "45.500";
  values[5 * 25 + kBis] = "45.500";
  values[149] = "123.456";
  std::string line = ",7, 200,   0,ABCDE,   1,   0,FFFFFFFF";
  for (const std::string& value : values) {
    line += "," + value;
  }
  line += "\n";
  EXPECT_EQ(bench.DataFileBytes().substr(head), Checked(line));
}

TEST(AspectA1000Test, SettingsFrameAtConnectionEndsItWithAMessage) {
  A1000Bench bench;
  EXPECT_EQ(bench.Connect(testing_support::A1000SettingsFrame()), CMonitorDriver::kUnusable);
  const std::vector<platform::RecordedMessage> messages = bench.session.Ui().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "Your Aspect A-1000 settings don't allow closed-loop operation. Please set raw "
            "EEG-port parameters to 128 samples/s and restart this program.");
  EXPECT_EQ(messages[0].icon, platform::MessageIcon::kStop);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kSetupError);
  bench.Receive(FrameWithBis(50.0f).Bytes());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
  EXPECT_FALSE(bench.monitor->IsDataValid());
}

TEST(AspectA1000Test, UnsupportedRevisionAtConnectionEndsItWithAMessage) {
  A1000Bench bench;
  EXPECT_EQ(bench.Connect(FrameWithBis(50.0f, "3.00").Bytes()), CMonitorDriver::kUnusable);
  const std::vector<std::string> messages = bench.session.Ui().MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Your Aspect A-1000 Host revision or DSC is not supported or your DSC is not "
            "connected. Please check your DSC connection, or ask your supplier to upgrade to HRN "
            "v. 2.51 or 3.12, DSC v. 3. The program has to be restarted any way.");
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kSetupError);
  EXPECT_EQ(bench.monitor->GetRevisionIndex(), CEegMonitor::kRevisionUnknown);
}

TEST(AspectA1000Test, SilentMonitorAtConnectionWaitsUntilTheSessionIsClosed) {
  A1000Bench bench;
  bench.session.CloseAt(10 * 60 * 1000);
  EXPECT_EQ(bench.Connect("garbage"), CMonitorDriver::kConnectStopped);
  EXPECT_GE(bench.session.Clock().TickCountMs(), 10u * 60 * 1000);
  EXPECT_TRUE(bench.session.Ui().Messages().empty());
}

TEST(AspectA1000Test, ClosingDuringTheWarningStopsTheConnection) {
  A1000Bench bench;
  bench.Open();
  bench.session.QueueClose(PromptId::kMonitorConnectionWarning);
  EXPECT_EQ(bench.monitor->Connect(bench.session), CMonitorDriver::kConnectStopped);
  EXPECT_EQ(bench.session.Prompts().size(), 1u);
  EXPECT_TRUE(bench.DataFileBytes().empty());
}

TEST(AspectA1000Test, UnsupportedRevisionInARunningSessionIsSkipped) {
  A1000Bench bench;
  ASSERT_EQ(bench.ConnectWithBis(60.0f), CMonitorDriver::kConnected);
  bench.session.SetSystemMode(system_mode::kRunning | system_mode::kReal);
  bench.Receive(FrameWithBis(10.0f, "9.99").Bytes() + FrameWithBis(47.0f).Bytes());
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetBIS(), 47.0f);
  EXPECT_EQ(bench.monitor->GetRevisionIndex(), 1);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kOk);
  EXPECT_TRUE(bench.session.Ui().Messages().empty());
}

// In a running session no message box may hold the worker loop: the monitor is ended, the user
// is told in the prompt area, and the error file keeps the text.
TEST(AspectA1000Test, SettingsFrameInARunningSessionEndsTheMonitorWithoutAMessageBox) {
  A1000Bench bench;
  ASSERT_EQ(bench.ConnectWithBis(60.0f), CMonitorDriver::kConnected);
  bench.session.SetSystemMode(system_mode::kRunning | system_mode::kReal);
  bench.Receive(testing_support::A1000SettingsFrame() + FrameWithBis(47.0f).Bytes());
  EXPECT_EQ(bench.Poll(), CAspectA1000::kUnusableFrame);
  EXPECT_EQ(bench.Poll(), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(bench.monitor->GetMonitorStatus(), MonitorStatus::kSetupError);
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  EXPECT_TRUE(bench.session.Ui().Messages().empty());
  const std::string text(CAspectA1000::kSettingsFrameMessage);
  ASSERT_FALSE(bench.session.Prompts().empty());
  EXPECT_EQ(bench.session.Prompts().back().text, text);
  EXPECT_EQ(bench.session.Prompts().back().type, 15);
  EXPECT_FALSE(bench.session.Prompts().back().waitForAnswer);
  EXPECT_EQ(bench.session.ErrorText(), text + "\n");
}

// Seeded random bytes with frames among them: nothing outside its range ever reaches the
// getters, and the frames that arrive whole are read.
TEST(AspectA1000Test, RandomBytesAreSurvived) {
  A1000Bench bench;
  ASSERT_EQ(bench.ConnectWithBis(60.0f), CMonitorDriver::kConnected);
  bench.session.SetSystemMode(system_mode::kRunning | system_mode::kReal);
  std::mt19937 random(1000u);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 1500);
  int newValues = 0;
  for (int round = 0; round < 300; ++round) {
    std::string chunk;
    const int count = length(random);
    for (int i = 0; i < count; ++i) {
      const int b = byte(random);
      chunk += static_cast<char>(b < 30 ? 0xAB : b < 45 ? 0x05 : b);
    }
    if (round % 3 == 0) {
      chunk += FrameWithBis(static_cast<float>(round % 101)).Bytes();
    }
    bench.Receive(chunk);
    bench.Advance(round % 7 == 0 ? 1200 : 100);
    const std::uint16_t result = bench.Poll();
    ASSERT_TRUE(result == CMonitorDriver::kNewValues || result == CMonitorDriver::kNotSetUp);
    newValues += result == CMonitorDriver::kNewValues ? 1 : 0;
    const float bis = bench.monitor->GetBIS();
    ASSERT_TRUE(bis == -1.0f || (bis >= 0.0f && bis <= 100.0f)) << bis;
    const float mef = bench.monitor->GetMEF();
    ASSERT_TRUE(mef >= 0.0f && mef <= 128.0f) << mef;
    ASSERT_LE(bench.monitor->GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  }
  EXPECT_GE(newValues, 90);
  EXPECT_EQ(bench.monitor->GetMonitorStatus() == MonitorStatus::kSetupError, false);
}

}  // namespace
