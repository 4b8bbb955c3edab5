// The EEG monitor in a running session: configured through the monitor factory, polled by the
// loop, sampled, stored and recorded on the session data line.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "devices/monitors/test_eeg_monitor.h"
#include "files/record_layout.h"
#include "session/doc_session_fixture.h"
#include "session/peloran_doc.h"
#include "testing/fake_serial_line.h"

namespace doc_testing {
namespace {

constexpr int kEegPort = 1;

// A monitor that finds its device unusable.
class RefusingEegMonitor final : public CEegMonitor {
 public:
  using CEegMonitor::CEegMonitor;
  int Connect(SessionInterface&) override { return kUnusable; }
  std::uint16_t CheckForData(bool, std::int32_t) override { return kNotSetUp; }
  void WriteDataLine(std::int32_t) override {}
  bool IsDataValid() const override { return false; }
  std::int16_t GetMonitorType() const override { return kAspectA2000; }
};

class TestMonitors final : public MonitorFactory {
 public:
  std::atomic<bool> refuse{false};

  std::unique_ptr<CEegMonitor> CreateDefaultEegMonitor(platform::SerialLineProvider* lines,
                                                       platform::UserInterface* ui,
                                                       platform::Clock& clock) override {
    return std::make_unique<testing_support::CTestEegMonitor>(lines, ui, clock,
                                                              CEegMonitor::kAspectA1000);
  }
  std::unique_ptr<CEegMonitor> CreateEegMonitor(const settings::DeviceConfiguration& devices,
                                                platform::SerialLineProvider* lines,
                                                platform::UserInterface* ui,
                                                platform::Clock& clock) override {
    if (!devices.eegDeviceSwitch) {
      return nullptr;
    }
    if (refuse) {
      return std::make_unique<RefusingEegMonitor>(lines, ui, clock);
    }
    return std::make_unique<testing_support::CTestEegMonitor>(lines, ui, clock,
                                                              CEegMonitor::kAspectA2000);
  }
};

class DocMonitorTest : public DocSessionTest {
 protected:
  DocMonitorTest() {
    CloseDocument();
    doc = std::make_unique<CPeloranDoc>(clock, user, store, &lines, dialog, help, &monitors);
    user.Attach(doc.get());
    dialog.edit = [](settings::SessionConfiguration& c) {
      c.devices.eegDeviceSwitch = true;
      c.devices.eegPort = kEegPort;
      c.devices.eegType = settings::device_codes::kEegAspectA2000;
    };
  }
  ~DocMonitorTest() override { CloseDocument(); }

  platform::FakeSerialLineProvider lines;
  TestMonitors monitors;
};

TEST_F(DocMonitorTest, NewValuesInConsecutiveTurnsGiveOneSampleAndOneNoticeEach) {
  StartSimulation();
  ASSERT_NE(doc->GetEegMonitor(), nullptr);
  EXPECT_EQ(doc->GetEegMonitor()->GetMonitorType(), CEegMonitor::kAspectA2000);

  std::atomic<int> notices{0};
  platform::Event secondNotice{true, false};
  platform::FakeSerialLine& line = lines.Line(kEegPort);
  user.OnMonitorValues([&] {
    if (++notices == 1) {
      line.QueueInput("<55.00,14.00,0.00,90.00,31.00>");
    } else {
      secondNotice.Set();
    }
  });
  line.QueueInput("<60.00,15.00,0.00,90.00,30.00>");
  ASSERT_TRUE(secondNotice.Wait(kPatienceMs));
  const std::int32_t frameSecond = doc->GetRelativeTime();
  RunUntilSecond(frameSecond + 12);
  doc->StopSession();
  EXPECT_EQ(notices.load(), 2);

  std::vector<SampleRecord> eegSamples;
  doc->GetSampleHistory().ForEachOldestFirst([&](const SampleRecord& record) {
    if (record[SampleRecord::kBis] != 0.0f) {
      eegSamples.push_back(record);
    }
    return true;
  });
  ASSERT_EQ(eegSamples.size(), 2u);
  EXPECT_FLOAT_EQ(eegSamples[0][SampleRecord::kBis], 60.0f);
  EXPECT_FLOAT_EQ(eegSamples[1][SampleRecord::kBis], 55.0f);
  EXPECT_FLOAT_EQ(eegSamples[1][SampleRecord::kSef], 14.0f);
  EXPECT_FLOAT_EQ(eegSamples[1][SampleRecord::kEmg], 31.0f);
  EXPECT_FLOAT_EQ(eegSamples[1][SampleRecord::kMef], 0.0f);
  EXPECT_FLOAT_EQ(eegSamples[1][SampleRecord::kBisTarget], 50.0f);
  EXPECT_TRUE(doc->GetSampleHistory().SampleEvent(closed_loop::kBis).IsSet());
  EXPECT_FALSE(doc->GetSampleHistory().SampleEvent(closed_loop::kNibp).IsSet());

  // The next data line after the values records them; the monitor wrote its own line too.
  bool recorded = false;
  for (const auto& text : ReadDataLines()) {
    const std::vector<std::string> columns = Columns(text);
    if (columns[record_layout::kKindColumn] == "Pump" &&
        std::atoi(columns[record_layout::kTimeColumn].c_str()) > eegSamples[1].time) {
      EXPECT_EQ(columns[record_layout::IndexOf("BIS")], "55.00");
      EXPECT_EQ(columns[record_layout::IndexOf("SEF")], "14.00");
      EXPECT_EQ(columns[record_layout::IndexOf("SQI")],
                "100.00");  // this monitor has no quality measure
      EXPECT_EQ(columns[record_layout::IndexOf("EMG")], "31.00");
      EXPECT_EQ(columns[record_layout::IndexOf("MEF")], "-1.00");
      recorded = true;
      break;
    }
  }
  EXPECT_TRUE(recorded);
  EXPECT_NE(testing_support::ReadFileBytes(dir.File("case.tst")).find(",55.00,14.00"),
            std::string::npos);
}

// The user is asked whether to go on without the monitor, and goes on: the monitor stays with
// its port closed.
TEST_F(DocMonitorTest, EegMonitorWhosePortCannotOpenIsNotConnectedWhenTheUserGoesOnWithoutIt) {
  lines.SetMissing(kEegPort, true);
  user.AgreeToEverything();
  user.SetReply(PromptId::kMonitorPortUnusable, Reply::kButton1);
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
  EXPECT_EQ(user.PromptsShown("The EEG monitor (Aspect A-2000) on Com1 cannot be used"), 1);
  EXPECT_EQ(doc->GetEegMonitor()->GetMonitorType(), CEegMonitor::kAspectA2000);
  std::string text;
  EXPECT_EQ(doc->GetEegMonitor()->GetStatus(text), SerialError::kInvalidPort);
}

TEST_F(DocMonitorTest, UnusableEegMonitorAbandonsTheStartAndTheDefaultReturns) {
  monitors.refuse = true;
  user.AgreeToEverything();
  doc->StartSession(system_mode::kSimulation);
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(doc->GetSessionStartResult(), CMonitorDriver::kUnusable);
  EXPECT_EQ(doc->GetSystemMode() & system_mode::kStarting, 0u);
  EXPECT_EQ(doc->GetEegMonitor()->GetMonitorType(), CEegMonitor::kAspectA1000);
  EXPECT_EQ(user.ViewCodes().back(), CPeloranDoc::kViewRefreshAll);
}

}  // namespace
}  // namespace doc_testing
