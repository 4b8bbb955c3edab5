// The device set on its own, with a small fake of its session: a monitor whose port cannot be
// opened, the monitors' part of a sample and of a data line, and the pump that the session
// start connects and the reset takes back.
#include "session/device_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/result_codes.h"
#include "platform/system_mode.h"
#include "session/device_monitor_factory.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"

namespace {

constexpr std::int32_t kCom2 = 2;

class FakeDeviceSetHost final : public DeviceSetHost {
 public:
  std::uint32_t GetSystemMode() const override { return mode; }
  std::uint32_t GetRequestedMode() const override { return system_mode::RunMode(mode); }
  std::string GetBaseFileName() const override { return {}; }
  std::uint16_t AskYesNo(PromptId id, std::string_view text, bool& yes) override {
    questions.emplace_back(text);
    asked = id;
    yes = answer;
    return stopped ? prompt_result::kStopped : prompt_result::kShown;
  }
  void WriteErrorText(std::string_view text) override { errors += text; }
  SessionLineValues GetReplayedValues() const override { return replayed; }

  std::uint32_t mode = system_mode::kSimulation;
  bool answer = false;
  bool stopped = false;
  PromptId asked = PromptId::kUnnamed;
  std::vector<std::string> questions;
  std::string errors;
  SessionLineValues replayed;
};

class DeviceSetTest : public ::testing::Test {
 protected:
  DeviceSetTest() {
    lines.SetMissing(kCom2, true);
    devices.ResetPumps();
    devices.ResetMonitors();
  }

  testing_support::FakeSession session;
  platform::FakeSerialLineProvider lines;
  DeviceMonitorFactory factory;
  CPkModel model;
  CSessionFileWriter writer{session.GetClock()};
  FakeDeviceSetHost host;
  CDeviceSet devices{
      session.GetClock(), session.Ui(), &lines, factory, session, model, writer, host};
};

// The user decides whether the session goes on without the anaesthesia monitor; a close during
// the question ends the start.
TEST_F(DeviceSetTest, AMonitorWhosePortCannotBeOpenedIsAskedAbout) {
  struct Case {
    bool goOn;
    bool stopped;
    int result;
    std::string error;
  };
  const Case cases[] = {
      {false, false, CDeviceSet::kDeclined, ""},
      {true, false, 0,
       "The anaesthesia monitor (Datex AS/3) on Com2 not opened; the session goes on without "
       "it.\n"},
      {true, true, kAborted, ""},
  };
  settings::SessionConfiguration configuration;
  configuration.devices.anaesthesiaMonitorPort = kCom2;
  for (const Case& c : cases) {
    host.answer = c.goOn;
    host.stopped = c.stopped;
    host.errors.clear();
    host.questions.clear();
    EXPECT_EQ(devices.ConnectMonitors(configuration), c.result) << c.goOn << c.stopped;
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0],
              "The anaesthesia monitor (Datex AS/3) on Com2 cannot be used: its port could not "
              "be opened. Go on without it? (No ends the session start.)");
    EXPECT_EQ(host.asked, PromptId::kMonitorPortUnusable);
    EXPECT_EQ(host.errors, c.error);
    EXPECT_FALSE(devices.GetAnaesthesiaMonitor().IsOpen());
  }
}

// Monitors whose ports are Off connect to nothing, give no sample and say so on the status
// line; in a replay a data line shows the recorded values instead.
TEST_F(DeviceSetTest, ClosedMonitorsGiveNoSampleAndAReplayShowsTheRecording) {
  const settings::SessionConfiguration configuration;
  EXPECT_EQ(devices.ConnectMonitors(configuration), 0);
  EXPECT_EQ(devices.ConnectEegMonitor(configuration), 0);
  EXPECT_TRUE(host.questions.empty());
  EXPECT_FALSE(devices.Poll(0));
  SampleRecord record;
  const SampledMonitors sampled = devices.SampleMonitors(record);
  EXPECT_FALSE(sampled.eeg || sampled.anaesthesia || sampled.analgesia);
  EXPECT_EQ(record[SampleRecord::kBis], 0.0f);
  std::string text;
  EXPECT_EQ(devices.GetMonitorStatus(CDeviceSet::kAnaesthesiaDevice, text),
            SerialError::kInvalidPort);

  host.mode = system_mode::kRunning | system_mode::kTrack;
  host.replayed.bis = 42.0f;
  host.replayed.nibpSys = 120.0f;
  host.replayed.heartRate = 70.0f;
  SessionLineValues line;
  devices.FillMonitorLineValues(line);
  EXPECT_FLOAT_EQ(line.bis, 42.0f);
  EXPECT_FLOAT_EQ(line.nibpSys, 120.0f);
  EXPECT_FLOAT_EQ(line.heartRate, 70.0f);
}

// The configured pump is current once it connected; a reset brings the simulated pump back.
TEST_F(DeviceSetTest, TheConnectedPumpIsCurrentUntilTheReset) {
  CPumpDriver& defaultPump = devices.GetPump();
  settings::DeviceConfiguration configured;
  configured.syringeType = 2;
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  ASSERT_EQ(devices.ConnectPump(configured), 0);
  EXPECT_NE(&devices.GetPump(), &defaultPump);
  EXPECT_EQ(devices.GetSyringeType(), 2);
  devices.RestoreDefaultPump();
  EXPECT_EQ(&devices.GetPump(), &defaultPump);
  ASSERT_EQ(devices.ConnectPump(configured), kAborted);  // the warning not answered: closed
  EXPECT_EQ(&devices.GetPump(), &defaultPump);
  devices.ResetPumps();
  EXPECT_EQ(&devices.GetPump(), &defaultPump);
  EXPECT_EQ(devices.GetSyringeType(), 0);
}

}  // namespace
