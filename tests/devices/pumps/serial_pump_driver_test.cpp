#include "devices/pumps/serial_pump_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pk/pk_model.h"
#include "platform/lockstep.h"
#include "platform/system_mode.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"

namespace {

using platform::FakeSerialLine;
using testing_support::FakeSession;

// The device the test plays. One command per line, one answer per line:
//   "TOT"       -> its total since the last zeroing in ml, e.g. "12.500"
//   "ZERO"      -> "OK", and the total starts again from 0
//   "RATE <x>"  -> "OK"
//   "STOP"      -> "OK"
struct TestDevice {
  void Answer(FakeSerialLine& line, std::string_view written) {
    std::string command(written);
    if (!command.empty() && command.back() == '\r') {
      command.pop_back();
    }
    commands.push_back(command);
    if (silent) {
      return;
    }
    std::string reply = "OK";
    if (command == "TOT") {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", total);
      reply = text;
    } else if (command == "ZERO") {
      total = 0;
    }
    line.QueueInput(reply + "\r");
  }

  double total = 0;
  bool silent = false;
  std::vector<std::string> commands;
};

// The smallest driver on the skeleton: the wire exchange of the device above for each hook,
// one purge dialog and the purge of the line.
class CTestPump final : public CSerialPumpDriver {
 public:
  static constexpr std::string_view kPurgeDialog = "Purge dialog: seat the syringe, then OK";

  CTestPump(platform::SerialLineProvider& lines, FakeSession& session, CPkModel& model)
      : CSerialPumpDriver(&lines, &session.Ui(), &session, &model) {
    OpenPortByNumber(1, 9600, platform::kParityNone, 8, platform::kStopBitsOne, 0);
  }
  ~CTestPump() override {
    ShutDownDevice();
    ClosePort();
  }

  int ConnectPump(SessionInterface& session, CPkModel& model) override {
    if (!BeginConnection(session, model)) {
      return kAborted;
    }
    int result = ShowPrompt(PromptId::kPumpConnectionWarning, kConnectionWarning, 1);
    if (result == kDone) {
      WritePumpRate(0);
      ZeroDeviceTotal();
      result = PurgePump_();
    }
    if (result != kDone) {
      ReleaseDeviceLock();
      return result;
    }
    EndConnection();
    return kDone;
  }

  void SetLimit(float rate_ml_h) { MaxRate.store(rate_ml_h); }
  void SetError(std::int16_t code) { SetPumpError(code); }
  void SetStatus(std::int16_t code) { SetPumpStatus(code); }
  double Syringe() const { return SyringeVolume; }
  double Accumulated() const { return AccumulatedVolume; }
  double Prior() const { return PriorReportedVolumeInfused; }

  int keeps = 0;

 protected:
  bool ReadDeviceTotal(double& total_ml) override {
    std::string reply;
    if (!Exchange("TOT", reply)) {
      return false;
    }
    total_ml = std::strtod(reply.c_str(), nullptr);
    return true;
  }
  bool IsVolumeDataLost(double reading_ml) const override {
    return reading_ml < PriorReportedVolumeInfused;
  }
  void WriteDeviceRate(double rate_ml_h) override {
    char text[32];
    std::snprintf(text, sizeof text, "RATE %.1f", rate_ml_h);
    std::string reply;
    Exchange(text, reply);
  }
  void KeepPumping_() override { ++keeps; }
  void ZeroDeviceTotal() override {
    std::string reply;
    Exchange("ZERO", reply);
  }
  bool StopDevice() override {
    std::string reply;
    return Exchange("STOP", reply) && reply == "OK";
  }
  bool StopRuleHolds() const override {
    const std::int16_t status = GetPumpStatus();
    return GetPumpError() != PumpError::kNone ||
           (status != PumpStatus::kOk && status != PumpStatus::kSyringeLow);
  }
  int RunPurgeDialogs() override {
    if (ShowPrompt(PromptId::kPurgeDialog, kPurgeDialog, 7) != kDone) {
      return kAborted;
    }
    return PurgeLine(std::min(200.0f, MaxRate.load()));
  }

 private:
  // One command line and its answer line; "No response" when no answer comes.
  bool Exchange(std::string_view command, std::string& reply) {
    PurgeInput();
    const std::string line = std::string(command) + "\r";
    reply.clear();
    if (WriteBytes(line) != line.size()) {
      RaiseError(SerialError::kNoTransmission);
      return false;
    }
    for (int wait = 0; wait < 3; ++wait) {
      WaitForReceive(100);
      char byte = 0;
      while (ReadBytes(&byte, 1) == 1) {
        if (byte == '\r') {
          ClearErrorBelow(SerialError::kInvalidPort);
          return true;
        }
        reply += byte;
      }
    }
    RaiseError(SerialError::kNoResponse);
    return false;
  }
};

std::string Padded(std::string text) {
  text.resize(CPumpDriver::kStateTextWidth, ' ');
  return text;
}

class SerialPumpSkeletonTest : public ::testing::Test {
 protected:
  SerialPumpSkeletonTest() {
    lines.Line(1).SetResponder(
        [this](FakeSerialLine& line, std::string_view written) { device.Answer(line, written); });
    session.SetSystemMode(system_mode::kReal | system_mode::kRunning);
    session.SetRelativeTime(100);
    pump = std::make_unique<CTestPump>(lines, session, model);
  }

  void QueueSyringeChange(double syringe_ml) {
    session.QueueButton1(PromptId::kPurgeDialog);
    session.QueueButton2(PromptId::kPurgeQuestion);
    session.QueueValue(syringe_ml, PromptId::kSyringeVolume);
  }

  void Connect(double syringe_ml = 50) {
    session.QueueButton1(PromptId::kPumpConnectionWarning);
    QueueSyringeChange(syringe_ml);
    ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
    device.commands.clear();
  }

  // The device shows `total_ml`, the control step reads it and commands `rate`.
  void Step(double total_ml, double rate_ml_h, std::int32_t now) {
    device.total = total_ml;
    pump->ReadVolumeInfused(now);
    pump->SetInfusionRate(rate_ml_h, now);
  }

  std::vector<std::string> TakeCommands() {
    std::vector<std::string> commands;
    commands.swap(device.commands);
    return commands;
  }

  std::int16_t Status() {
    std::string text;
    return pump->GetStatus(text);
  }

  std::size_t PromptsWithText(std::string_view text) const {
    const auto prompts = session.Prompts();
    return static_cast<std::size_t>(std::count_if(prompts.begin(), prompts.end(),
                                                  [&](const auto& p) { return p.text == text; }));
  }

  platform::FakeSerialLineProvider lines;
  TestDevice device;
  FakeSession session;
  CPkModel model;
  std::unique_ptr<CTestPump> pump;
};

TEST_F(SerialPumpSkeletonTest, BeforeConnectionNothingReachesTheDevice) {
  pump->SetInfusionRate(60, 100);
  EXPECT_EQ(pump->ReadVolumeInfused(100), 0.0);
  pump->KeepPumping(100);
  EXPECT_EQ(pump->PausePump(1, 100), 0);
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kDone);
  EXPECT_TRUE(device.commands.empty());
  EXPECT_TRUE(session.Prompts().empty());
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  EXPECT_EQ(Status(), PumpStatus::kNotInitialised);

  // The destructor does not stop a pump it never took over.
  pump.reset();
  EXPECT_TRUE(device.commands.empty());
}

TEST_F(SerialPumpSkeletonTest, ConnectionZeroesTheDeviceAndAsksTheSyringeVolume) {
  device.total = 3;  // left over from before this session
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  QueueSyringeChange(50);
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);

  EXPECT_EQ(Status(), PumpStatus::kOk);
  EXPECT_EQ(TakeCommands(),
            (std::vector<std::string>{"RATE 0.0", "ZERO", "RATE 0.0", "ZERO", "ZERO"}));
  EXPECT_EQ(pump->Syringe(), 50.0);
  EXPECT_EQ(pump->GetVolumeInfused(100), 0.0);
  const auto prompts = session.Prompts();
  ASSERT_EQ(prompts.size(), 4u);
  EXPECT_EQ(prompts[0].type, 1);
  EXPECT_EQ(prompts[1].text, CTestPump::kPurgeDialog);
  EXPECT_EQ(prompts[2].text, "Do you want to purge the line ?");
  EXPECT_EQ(prompts[2].type, 8);
  EXPECT_EQ(prompts[3].text, "Current volume in syringe? (mls)");
  EXPECT_EQ(prompts[3].type, 14);
  EXPECT_EQ(prompts[3].minimum, 0.1);
  EXPECT_EQ(prompts[3].maximum, 95.0);
  EXPECT_EQ(prompts[3].value, 0.0);

  // The pump is stopped when the driver goes.
  pump.reset();
  EXPECT_EQ(TakeCommands(), std::vector<std::string>{"STOP"});
}

TEST_F(SerialPumpSkeletonTest, CancelledWarningAbortsTheConnection) {
  session.QueueClose(PromptId::kPumpConnectionWarning);
  EXPECT_EQ(pump->ConnectPump(session, model), CPumpDriver::kAborted);
  EXPECT_EQ(Status(), PumpStatus::kNotInitialised);
  EXPECT_TRUE(device.commands.empty());
}

TEST_F(SerialPumpSkeletonTest, RatesAreLimitedStoppedAndWrittenOnlyWhenTheyChange) {
  Connect();
  pump->SetLimit(1200);
  struct Case {
    double asked;
    std::int16_t error;
    float running;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {1500, 0, 1200, {"RATE 1200.0"}},   {2000, 0, 1200, {}},
      {std::nan(""), 0, 0, {"RATE 0.0"}}, {-5, 0, 0, {}},
      {60, 0, 60, {"RATE 60.0"}},         {60, PumpError::kCheckAlarm, 0, {"RATE 0.0"}},
      {60, 0, 60, {"RATE 60.0"}},
  };
  for (const Case& c : cases) {
    pump->SetError(c.error);
    pump->SetInfusionRate(c.asked, 200);
    EXPECT_EQ(pump->GetInfusionRate(), c.running) << c.asked;
    EXPECT_EQ(TakeCommands(), c.written) << c.asked;
  }
  EXPECT_EQ(pump->keeps, static_cast<int>(cases.size()));
}

TEST_F(SerialPumpSkeletonTest, SyringeLowWithLessThanAMinuteLeftAndEmptyStopsAtOnce) {
  Connect(50);
  struct Case {
    double total;
    double rate;
    std::int16_t status;
    float running;
  };
  const std::vector<Case> cases = {
      {10, 60, PumpStatus::kOk, 60},
      {49.5, 60, PumpStatus::kSyringeLow, 60},  // 1 ml a minute, 0.5 ml left
      {49.5, 12, PumpStatus::kOk, 12},          // 0.2 ml a minute
      {49.9, 12, PumpStatus::kSyringeLow, 12},
      {50, 12, PumpStatus::kSyringeEmpty, 0},
      {50, 60, PumpStatus::kSyringeEmpty, 0},
  };
  std::int32_t now = 200;
  for (const Case& c : cases) {
    Step(c.total, c.rate, now += 10);
    EXPECT_EQ(Status(), c.status) << c.total << " ml at " << c.rate;
    EXPECT_EQ(pump->GetInfusionRate(), c.running) << c.total << " ml at " << c.rate;
  }
  const auto lastRate = std::find_if(device.commands.rbegin(), device.commands.rend(),
                                     [](const std::string& c) { return c.starts_with("RATE"); });
  ASSERT_NE(lastRate, device.commands.rend());
  EXPECT_EQ(*lastRate, "RATE 0.0");
  std::string text;
  pump->GetStatus(text);
  EXPECT_EQ(text, Padded("Syringe empty.  Please change now."));
}

TEST_F(SerialPumpSkeletonTest, LossOfVolumeDataStopsThePumpUntilTheSyringeIsChanged) {
  Connect(50);
  Step(5, 60, 200);
  session.QueueButton1(PromptId::kVolumeInfusedLost);

  device.total = 2;  // the device's total went back
  EXPECT_EQ(pump->ReadVolumeInfused(300), 2.0);

  EXPECT_EQ(session.ErrorText(),
            "Volume infused data lost at time 300\n"
            "Reported volume infused:       2.00000000\n"
            "PriorReportedVolumeInfused:       5.00000000\n");
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"TOT", "RATE 60.0", "TOT", "RATE 0.0"}));
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  EXPECT_EQ(Status(), PumpStatus::kVolumeDataLost);
  ASSERT_EQ(PromptsWithText(CSerialPumpDriver::kVolumeLostWarning), 1u);
  EXPECT_EQ(session.Prompts().back().type, 1);

  // Held at 0; a further loss is logged again but not asked again.
  Step(1, 60, 310);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  EXPECT_EQ(Status(), PumpStatus::kVolumeDataLost);
  EXPECT_NE(session.ErrorText().find("Volume infused data lost at time 310\n"), std::string::npos);
  EXPECT_EQ(PromptsWithText(CSerialPumpDriver::kVolumeLostWarning), 1u);

  QueueSyringeChange(40);
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kDone);
  EXPECT_EQ(Status(), PumpStatus::kOk);
  Step(0.5, 60, 320);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
  EXPECT_DOUBLE_EQ(pump->GetVolumeInfused(320), 1.5);
}

TEST_F(SerialPumpSkeletonTest, PauseHoldsTheDeviceLockUntilResumedFromAnotherThread) {
  Connect(50);
  Step(3, 60, 200);
  TakeCommands();

  EXPECT_EQ(pump->PausePump(1, 210), 0);
  EXPECT_EQ(Status(), PumpStatus::kPaused);
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"RATE 0.0", "TOT", "ZERO"}));
  EXPECT_EQ(pump->Accumulated(), 3.0);
  EXPECT_EQ(pump->Prior(), 0.0);

  // Every periodic operation finds the device busy, gives up and leaves everything as it was.
  device.total = 7;
  EXPECT_EQ(pump->ReadVolumeInfused(220), 3.0);
  pump->SetInfusionRate(60, 220);
  pump->KeepPumping(220);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  // A second pause neither waits for the lock it holds nor does anything else.
  EXPECT_EQ(pump->PausePump(1, 230), 0);
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_EQ(Status(), PumpStatus::kPaused);

  std::thread resume([this] { pump->PausePump(0, 240); });
  resume.join();
  EXPECT_EQ(Status(), PumpStatus::kOk);
  device.total = 0.5;
  EXPECT_EQ(pump->ReadVolumeInfused(250), 3.5);
  EXPECT_EQ(TakeCommands(), std::vector<std::string>{"TOT"});
  pump->PausePump(0, 260);  // resuming a running pump changes nothing
  EXPECT_EQ(Status(), PumpStatus::kOk);
  pump->SetInfusionRate(60, 260);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
}

TEST_F(SerialPumpSkeletonTest, SyringeChangePurgesTheLineUntilStopIsPressed) {
  Connect(50);
  pump->SetLimit(1200);
  Step(20, 60, 200);
  TakeCommands();
  const int keepsBefore = pump->keeps;

  session.QueueButton1(PromptId::kPurgeDialog);
  session.QueueButton1(PromptId::kPurgeQuestion);
  session.QueueButton1(PromptId::kPurging, 2000);  // Stop after two seconds
  session.QueueValue(30, PromptId::kSyringeVolume);
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kDone);

  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"RATE 0.0", "RATE 0.0", "TOT", "ZERO",
                                                      "RATE 200.0", "RATE 0.0", "ZERO"}));
  EXPECT_GE(pump->keeps - keepsBefore, 2000 / 50);
  EXPECT_EQ(Status(), PumpStatus::kOk);
  EXPECT_EQ(pump->Syringe(), 30.0);
  // What was delivered stays counted; the purge is not.
  EXPECT_EQ(pump->Accumulated(), 20.0);
  EXPECT_EQ(pump->GetVolumeInfused(300), 20.0);
  EXPECT_EQ(session.Prompts()[session.Prompts().size() - 2].type, 12);
}

TEST_F(SerialPumpSkeletonTest, SyringeChangeStoppedByTheSessionReturnsAborted) {
  Connect(50);
  Step(4, 60, 200);
  TakeCommands();

  session.QueueClose(PromptId::kPurgeDialog);
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kAborted);
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"RATE 0.0", "RATE 0.0", "TOT", "ZERO"}));
  EXPECT_EQ(Status(), PumpStatus::kPurgeDialogs);
  EXPECT_EQ(pump->Syringe(), 50.0);
  // The lock was given back.
  EXPECT_EQ(pump->ReadVolumeInfused(210), 4.0);
  EXPECT_EQ(TakeCommands(), std::vector<std::string>{"TOT"});
}

TEST_F(SerialPumpSkeletonTest, StatusShowsSerialErrorThenPumpErrorThenStatus) {
  Connect();
  struct Case {
    int serial;
    std::int16_t error;
    std::int16_t status;
    std::int16_t code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {5, PumpError::kCheckAlarm, 0, 5, CSerialPort::StatusText(5)},
      {0, PumpError::kCheckAlarm, PumpStatus::kVolumeDataLost, 113,
       Padded("Check and clear alarm on pump.")},
      {0, 0, PumpStatus::kVolumeDataLost, 72, Padded("Loss of volume data, repair in progress")},
      {0, 125, 0, 118, Padded("No computer control. PRESS STOP ON PUMP")},
      {0, 0, 0, 0, Padded("OK")},
  };
  for (const Case& c : cases) {
    pump->ClearErrorBelow(SerialError::kInvalidPort);
    pump->RaiseError(c.serial);
    pump->SetError(c.error);
    pump->SetStatus(c.status);
    std::string text;
    EXPECT_EQ(pump->GetStatus(text), c.code) << c.code;
    EXPECT_EQ(text, c.text) << c.code;
  }

  // An unknown code is replaced before the next exchange.
  pump->SetError(125);
  pump->ReadVolumeInfused(200);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kNoComputerControl);
}

TEST_F(SerialPumpSkeletonTest, SilentDeviceLeavesTheTotalAsLastKnown) {
  Connect();
  Step(6, 60, 200);
  device.silent = true;
  EXPECT_EQ(pump->ReadVolumeInfused(210), 6.0);
  EXPECT_EQ(Status(), SerialError::kNoResponse);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk);
  EXPECT_TRUE(session.ErrorText().empty());
}

// A total that is no number ("nan", "inf" on the wire) is no reading: the bookkeeping keeps the
// last known total instead of handing a non-number to the model and the syringe rules.
TEST_F(SerialPumpSkeletonTest, TotalThatIsNoNumberLeavesTheTotalAsLastKnown) {
  Connect();
  Step(6, 60, 200);
  for (double reading : {std::nan(""), HUGE_VAL}) {
    device.total = reading;
    EXPECT_EQ(pump->ReadVolumeInfused(210), 6.0) << reading;
    EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk) << reading;
  }
  device.total = 7;
  EXPECT_EQ(pump->ReadVolumeInfused(220), 7.0);
}

// While the device keeps the line busy, the control thread waits 150 ms once and then not at
// all; it sees the total as last reported and the rate as last established, and what it left
// is served in one go, in the order of the step, once the device answers.
TEST_F(SerialPumpSkeletonTest, WhileTheLineIsBehindTheControlThreadSeesWhatIsKnown) {
  Connect(50);
  Step(6, 60, 200);
  TakeCommands();
  platform::LockstepParticipation control{&session.Clock(), "control"};
  lines.Line(1).SetBlockingWaits(true);  // an unanswered command now takes 300 ms
  device.silent = true;
  platform::VirtualClock& clock = session.Clock();
  const std::int64_t start = clock.NowMs();

  device.total = 7;
  EXPECT_EQ(pump->ReadVolumeInfused(210), 6.0);
  EXPECT_EQ(clock.NowMs() - start, 150);
  pump->SetInfusionRate(120, 210);
  pump->KeepPumping(210);
  EXPECT_EQ(pump->ReadVolumeInfused(210), 6.0);
  EXPECT_EQ(clock.NowMs() - start, 150);  // the line is behind: no further wait
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);

  device.silent = false;
  clock.SleepMs(1000);
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"TOT", "TOT", "RATE 120.0"}));
  EXPECT_EQ(pump->GetInfusionRate(), 120.0f);
  EXPECT_EQ(pump->GetVolumeInfused(211), 7.0);
  // Caught up: the next call is served within its wait again.
  const std::int64_t caughtUp = clock.NowMs();
  device.total = 8;
  EXPECT_EQ(pump->ReadVolumeInfused(211), 8.0);
  EXPECT_EQ(clock.NowMs(), caughtUp);
}

}  // namespace
