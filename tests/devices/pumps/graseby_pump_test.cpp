#include "devices/pumps/graseby_pump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/pumps/silent_pump_drill.h"
#include "pk/pk_model.h"
#include "platform/lockstep.h"
#include "platform/system_mode.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"

namespace {

using platform::FakeSerialLine;
using testing_support::FakeSession;

using Commands = std::vector<std::string>;

// The pump the test plays, on its computer interface. It checks the checksum of every frame
// it gets, keeps a run state, a rate and a total in tenths of ml, and answers as the pump does:
// "OK" when it acts, "CE" when it does not (keypad control, a rate above what it takes, a start
// with the syringe badly seated). Faults may be set per command name or for all.
struct GrasebyDevice {
  enum class Fault {
    kNone,
    kSilent,
    kGarbage,
    kWrongChecksum,
    kWrongAck,
    kUnknownState,
    kOverlong,
    kLowerCaseChecksum
  };

  void Answer(FakeSerialLine& line, std::string_view written) {
    const std::string frame(written);
    const std::size_t close = frame.find('>');
    ASSERT_EQ(frame.front(), '<');
    ASSERT_NE(close, std::string::npos);
    ASSERT_EQ(frame.size(), close + 4) << frame;
    ASSERT_EQ(frame.back(), '\r');
    ASSERT_EQ(Hex(Sum(frame.substr(0, close + 1))), frame.substr(close + 1, 2)) << frame;
    const std::string content = frame.substr(1, close - 1);
    commands.push_back(content);
    const std::string name = content.substr(0, 4);
    const double value = content.size() > 4 ? std::stod(content.substr(4)) / 10.0 : 0.0;

    Fault fault = faults.count(name) != 0 ? faults[name] : allFault;
    if (fault == Fault::kSilent) {
      return;
    }
    if (fault == Fault::kGarbage) {
      line.QueueInput(std::string("\x01\xfe noise OKCHKRINFS 6C\n", 23));
      return;
    }
    if (fault == Fault::kOverlong) {
      line.QueueInput("<OK" + name + std::string(400, 'X'));
      return;
    }
    std::string body = Act(name, value);
    if (fault == Fault::kWrongAck) {
      body.replace(0, 2, "ER");
    } else if (fault == Fault::kUnknownState) {
      body.replace(6, 4, "PAUS");
    }
    std::string reply = "<" + body + ">";
    std::string digits = Hex(Sum(reply) + (fault == Fault::kWrongChecksum ? 1 : 0));
    if (fault == Fault::kLowerCaseChecksum) {
      for (char& c : digits) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    line.QueueInput(reply + digits + "\r");
  }

  // The pump's own logic: what it does and the reply body it gives.
  std::string Act(const std::string& name, double value) {
    bool ok = true;
    if (keypad && name != "TOTL" && name != "ZTOT" && name != "CHCK") {
      ok = false;
    } else if (name == "STRT") {
      ok = seated;
      if (ok) {
        state = "INFS";
      } else {
        ++refusedStarts;
        seated = refusedStarts >= startsUntilSeated;
      }
    } else if (name == "STOP") {
      state = "STBY";
    } else if (name == "CHGR") {
      ok = value <= highestAccepted;
      if (ok) {
        rate = value;
      }
    } else if (name == "CHKR") {
      ok = state != "INFS" || rate == value;
    } else if (name == "ZTOT") {
      totalTenths = 0;
    }
    std::string body = (ok ? "OK" : "CE") + name + (alarm ? std::string("ALRM") : state);
    if (name == "TOTL") {
      body += std::to_string(totalTenths);
    }
    return body;
  }

  static unsigned Sum(const std::string& bytes) {
    unsigned sum = 0;
    for (const char c : bytes) {
      sum += static_cast<unsigned char>(c);
    }
    return sum;
  }
  static std::string Hex(unsigned sum) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", sum & 0xFFu);
    return text;
  }

  std::string state = "STBY";
  double rate = 0;
  int totalTenths = 0;
  bool seated = true;
  int refusedStarts = 0;
  int startsUntilSeated = 0;
  bool keypad = false;
  bool alarm = false;
  double highestAccepted = 1200;
  Fault allFault = Fault::kNone;
  std::map<std::string, Fault> faults;
  Commands commands;
};

class GrasebyPumpTest : public ::testing::Test {
 protected:
  GrasebyPumpTest() {
    lines.Line(1).SetResponder(
        [this](FakeSerialLine& line, std::string_view written) { device.Answer(line, written); });
    session.SetSystemMode(system_mode::kReal | system_mode::kRunning);
    session.SetRelativeTime(100);
    pump = std::make_unique<CGrasebyPump>(&lines, &session.Ui(), &session, &model, 1,
                                          platform::kParityNone, 0);
  }

  void QueueConnection(double syringe_ml = 50) {
    session.QueueButton1(PromptId::kPumpConnectionWarning);
    session.QueueButton1(PromptId::kPutNewSyringe);
    session.QueueButton1(PromptId::kPurgeDialog);
    session.QueueButton2(PromptId::kPurgeQuestion);
    session.QueueValue(syringe_ml, PromptId::kSyringeVolume);
  }

  void Connect() {
    QueueConnection();
    ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
    device.commands.clear();
  }

  // Connected and infusing 60 ml/h, confirmed.
  void ConnectAndInfuse() {
    Connect();
    pump->SetInfusionRate(60, Now());
    ASSERT_EQ(TakeCommands(), (Commands{"CHGR600", "STRT", "CHKR600"}));
  }

  Commands TakeCommands() {
    Commands taken;
    taken.swap(device.commands);
    return taken;
  }

  std::int16_t Status() {
    std::string text;
    return pump->GetStatus(text);
  }
  std::int32_t Now() { return session.GetRelativeTime(); }
  std::uint32_t Tick() { return session.Clock().TickCountMs(); }
  void Advance(std::uint32_t ms) { session.Clock().Advance(ms); }

  platform::FakeSerialLineProvider lines;
  GrasebyDevice device;
  FakeSession session;
  CPkModel model;
  std::unique_ptr<CGrasebyPump> pump;
};

TEST_F(GrasebyPumpTest, ConnectionRunsItsDialogsAndCommandsInOrder) {
  device.totalTenths = 31;  // left from an earlier case
  QueueConnection(50);
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);

  EXPECT_EQ(lines.Line(1).Writes().front(), "<CHKR0>D2\r");
  EXPECT_EQ(TakeCommands(), (Commands{"CHKR0", "CHGR0", "ZTOT",                   // found, zeroed
                                      "CHGR0", "CHCK", "CHGR0",                   // check
                                      "CHGR0", "ZTOT", "CHGR1", "CHGR1", "STRT",  // seat syringe
                                      "CHGR8001", "STOP", "CHGR0", "ZTOT"}));     // probe, volume
  const auto prompts = session.Prompts();
  struct Expected {
    std::string_view text;
    int type;
  };
  const std::vector<Expected> expected = {
      {CPumpDriver::kConnectionWarning, 1},
      {"Put new syringe in the pump. When necessary, turn the pump on and/or acknowledge the "
       "selected syringe on the pump. Afterwards, press OK. ",
       7},
      {"Initialising pump.", 0},
      {"Pump found.", 0},
      {"Purge dialog: place syringe in pump and carefully seat syringe clamp. When done, press "
       "OK button",
       7},
      {"Do you want to purge the line ?", 8},
      {"Current volume in syringe? (mls)", 14},
  };
  ASSERT_EQ(prompts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(prompts[i].text, expected[i].text) << i;
    EXPECT_EQ(prompts[i].type, expected[i].type) << i;
  }
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(pump->GetMaxRate(), 1200.0f);
  EXPECT_EQ(pump->GetVolumeInfused(Now()), 0.0);
  EXPECT_EQ(device.totalTenths, 0);

  const platform::LineSettings settings = lines.Line(1).LastSettings();
  EXPECT_EQ(settings.baud, 9600);
  EXPECT_EQ(settings.dataBits, 8);
  EXPECT_EQ(settings.stopBits, platform::kStopBitsOne);
}

TEST_F(GrasebyPumpTest, LineTakesTheConfiguredParityAndHandshake) {
  CGrasebyPump other(&lines, &session.Ui(), &session, &model, 2, platform::kParityEven, 1);
  const platform::LineSettings settings = lines.Line(2).LastSettings();
  EXPECT_EQ(settings.baud, 9600);
  EXPECT_EQ(settings.parity, platform::kParityEven);
  EXPECT_EQ(settings.dataBits, 8);
  EXPECT_EQ(settings.stopBits, platform::kStopBitsOne);
  EXPECT_TRUE(settings.rtsCts);
}

TEST_F(GrasebyPumpTest, PumpThatIsNotFoundShowsGrowingBarsThenGivesUp) {
  device.allFault = GrasebyDevice::Fault::kSilent;
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  session.QueueButton1(PromptId::kPutNewSyringe);
  session.QueueButton1(PromptId::kPumpNotFound);
  const std::uint32_t start = Tick();
  EXPECT_EQ(pump->ConnectPump(session, model), CPumpDriver::kNotFound);

  // Five searches of three tries, each waiting 3 s for its reply.
  EXPECT_EQ(Tick() - start, 5u * 3u * 3000u);
  EXPECT_EQ(TakeCommands(), Commands(15, "CHKR0"));
  const auto prompts = session.Prompts();
  ASSERT_EQ(prompts.size(), 8u);
  EXPECT_EQ(prompts[3].text,
            "Pump not found |||           \r\nPlease turn the pump on and check connection.");
  EXPECT_EQ(prompts[4].text,
            "Pump not found ||||||         \r\nPlease turn the pump on and check connection.");
  EXPECT_EQ(prompts[5].text,
            "Pump not found |||||||||       \r\nPlease turn the pump on and check connection.");
  EXPECT_EQ(prompts[6].text,
            "Pump not found ||||||||||||     \r\nPlease turn the pump on and check connection.");
  for (int i = 3; i < 7; ++i) {
    EXPECT_EQ(prompts[static_cast<std::size_t>(i)].type, 0);
  }
  EXPECT_EQ(prompts[7].text, "Pump not found... Please check connection and re-try");
  EXPECT_EQ(prompts[7].type, 7);
  EXPECT_EQ(Status(), SerialError::kNoResponse);

  // It never took the pump over, so it does not talk to it when it goes.
  pump.reset();
  EXPECT_TRUE(device.commands.empty());
}

TEST_F(GrasebyPumpTest, ClosedSessionDuringTheSearchAborts) {
  device.allFault = GrasebyDevice::Fault::kSilent;
  int writes = 0;
  lines.Line(1).SetResponder([this, &writes](FakeSerialLine& line, std::string_view written) {
    if (++writes == 4) {
      session.Stop();  // closed during the second search
    }
    device.Answer(line, written);
  });
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  session.QueueButton1(PromptId::kPutNewSyringe);
  EXPECT_EQ(pump->ConnectPump(session, model), CPumpDriver::kAborted);
  EXPECT_EQ(TakeCommands(), Commands(6, "CHKR0"));
  EXPECT_EQ(Status(), SerialError::kNoResponse);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kNotInitialised);
}

TEST_F(GrasebyPumpTest, HighestRateIsFoundByTheProbeLadder) {
  struct Case {
    double highestAccepted;
    float maxRate;
    Commands probes;
  };
  const std::vector<Case> cases = {
      {1200, 1200, {"CHGR8001"}},
      {500, 800, {"CHGR8001", "CHGR4001"}},
      {300, 400, {"CHGR8001", "CHGR4001", "CHGR2001"}},
      {150, 200, {"CHGR8001", "CHGR4001", "CHGR2001", "CHGR1001"}},
      {75, 100, {"CHGR8001", "CHGR4001", "CHGR2001", "CHGR1001", "CHGR501"}},
      {50, 50, {"CHGR8001", "CHGR4001", "CHGR2001", "CHGR1001", "CHGR501"}},
  };
  for (const Case& c : cases) {
    GrasebyDevice fresh;
    device = fresh;
    device.highestAccepted = c.highestAccepted;
    QueueConnection();
    ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
    EXPECT_EQ(pump->GetMaxRate(), c.maxRate) << c.highestAccepted;
    Commands probes;
    for (const std::string& command : TakeCommands()) {
      if (command.rfind("CHGR", 0) == 0 && command.size() > 6) {
        probes.push_back(command);
      }
    }
    EXPECT_EQ(probes, c.probes) << c.highestAccepted;
    EXPECT_EQ(pump->GetPumpError(), 0) << c.highestAccepted;
  }
}

TEST_F(GrasebyPumpTest, PurgeRunsAtTheHighestRateUpTo200UntilStop) {
  struct Case {
    double highestAccepted;
    std::string purgeRate;
  };
  for (const Case& c : {Case{1200, "CHGR2000"}, Case{50, "CHGR500"}}) {
    GrasebyDevice fresh;
    device = fresh;
    device.highestAccepted = c.highestAccepted;
    session.QueueButton1(PromptId::kPumpConnectionWarning);
    session.QueueButton1(PromptId::kPutNewSyringe);
    session.QueueButton1(PromptId::kPurgeDialog);
    session.QueueButton1(PromptId::kPurgeQuestion);
    session.QueueButton1(PromptId::kPurging, 2500);
    session.QueueValue(20, PromptId::kSyringeVolume);
    ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
    Commands commands = TakeCommands();
    const auto purge = std::find(commands.begin(), commands.end(), c.purgeRate);
    ASSERT_NE(purge, commands.end()) << c.highestAccepted;
    // Started, supervised once a second for the 2.5 s until Stop, stopped, volume zeroed.
    EXPECT_EQ(Commands(purge, commands.end()),
              (Commands{c.purgeRate, "STRT", "CHKR" + c.purgeRate.substr(4),
                        "CHKR" + c.purgeRate.substr(4), "CHKR" + c.purgeRate.substr(4), "CHGR0",
                        "STOP", "ZTOT"}))
        << c.highestAccepted;
    EXPECT_EQ(device.state, "STBY");
    EXPECT_EQ(pump->GetVolumeInfused(Now()), 0.0);
  }
}

TEST_F(GrasebyPumpTest, BadlySeatedSyringeIsAskedAgainUntilThePumpStarts) {
  device.seated = false;
  device.startsUntilSeated = 3;
  QueueConnection();
  const std::uint32_t start = Tick();
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
  // Three refused starts, half a second apart, before the fourth is taken.
  EXPECT_EQ(Tick() - start, 3u * CGrasebyPump::kSettleRetry_ms);
  Commands commands = TakeCommands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "STRT"), 4);
  EXPECT_EQ(pump->GetPumpError(), 0);
}

TEST_F(GrasebyPumpTest, RatesAreSentInTenthsAndSupervisedEverySecond) {
  ConnectAndInfuse();
  pump->KeepPumping(Now());
  EXPECT_TRUE(TakeCommands().empty());
  Advance(999);
  pump->KeepPumping(Now());
  EXPECT_TRUE(TakeCommands().empty());
  Advance(1);
  pump->KeepPumping(Now());
  EXPECT_EQ(TakeCommands(), Commands{"CHKR600"});

  // Above the pump's highest rate: held at it.
  pump->SetInfusionRate(1500, Now());
  EXPECT_EQ(TakeCommands(), (Commands{"CHGR12000", "CHKR12000"}));
  EXPECT_EQ(pump->GetInfusionRate(), 1200.0f);

  // A pump that stopped by itself is restarted within a second.
  device.state = "STBY";
  Advance(1000);
  pump->KeepPumping(Now());
  EXPECT_EQ(TakeCommands(), (Commands{"CHKR12000", "CHGR12000", "STRT"}));

  // Rate 0 stops it.
  pump->SetInfusionRate(0, Now());
  EXPECT_EQ(TakeCommands(), (Commands{"CHGR0", "STOP"}));
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  EXPECT_EQ(device.state, "STBY");
}

// Whatever is asked and whatever the pump answers, the rate the driver commands is a number
// between 0 and its highest rate.
TEST_F(GrasebyPumpTest, CommandedRateIsNeverNegativeNanOrAboveTheHighestRate) {
  Connect();
  std::mt19937 random(14);
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> special = {-inf, inf, std::nan(""), -1, 0, 1e30, 1200.01, 5000};
  for (int step = 0; step < 400; ++step) {
    device.keypad = random() % 9 == 0;
    device.alarm = random() % 11 == 0;
    device.allFault =
        random() % 13 == 0 ? GrasebyDevice::Fault::kWrongChecksum : GrasebyDevice::Fault::kNone;
    if (random() % 7 == 0) {
      device.state = "STBY";
    }
    const double asked = step % 3 == 0 ? special[random() % special.size()]
                                       : std::uniform_real_distribution<double>(-100, 2000)(random);
    pump->SetInfusionRate(asked, Now());
    Advance(400);
    pump->KeepPumping(Now());
    const float rate = pump->GetInfusionRate();
    ASSERT_TRUE(std::isfinite(rate)) << step;
    ASSERT_GE(rate, 0.0f) << step;
    ASSERT_LE(rate, pump->GetMaxRate()) << step;
  }
  for (const std::string& command : TakeCommands()) {
    if (command.rfind("CHGR", 0) == 0 || command.rfind("CHKR", 0) == 0) {
      EXPECT_LE(std::stol(command.substr(4)), 12000) << command;
    }
  }
}

// One TOTL exchange with the reply spoilt in each way the line can spoil it.
TEST_F(GrasebyPumpTest, VolumeReadingsAndTheErrorsOfEachKindOfReply) {
  using Fault = GrasebyDevice::Fault;
  struct Case {
    Fault fault;
    bool lineError;
    std::int16_t serialError;
    std::int16_t pumpError;
    std::size_t tries;
    double volume_ml;
  };
  const std::vector<Case> cases = {
      {Fault::kNone, false, 0, 0, 1, 10.0},
      {Fault::kLowerCaseChecksum, false, 0, 0, 1, 10.0},  // "<OKTOTLSTBY100>2a"
      {Fault::kWrongChecksum, false, SerialError::kChecksumError, 0, 3, 0},
      {Fault::kWrongAck, false, SerialError::kStringProtocolError, 0, 3, 0},
      {Fault::kOverlong, false, SerialError::kStringProtocolError, 0, 3, 0},
      {Fault::kGarbage, false, SerialError::kNoResponse, 0, 3, 0},
      {Fault::kSilent, true, SerialError::kCommunicationsError, 0, 3, 0},
      {Fault::kUnknownState, false, 0, PumpError::kNoComputerControl, 3, 0},
  };
  for (const Case& c : cases) {
    GrasebyDevice fresh;
    device = fresh;
    Connect();
    device.totalTenths = 100;
    device.faults["TOTL"] = c.fault;
    if (c.lineError) {
      lines.Line(1).SetResponder([this](FakeSerialLine& line, std::string_view written) {
        device.Answer(line, written);
        line.InjectLineErrors(platform::kLineErrorParity);
      });
    }
    EXPECT_EQ(pump->ReadVolumeInfused(Now()), c.volume_ml) << static_cast<int>(c.fault);
    EXPECT_EQ(pump->GetErrorCode(), c.serialError) << static_cast<int>(c.fault);
    EXPECT_EQ(pump->GetPumpError(), c.pumpError) << static_cast<int>(c.fault);
    EXPECT_EQ(TakeCommands(), Commands(c.tries, "TOTL")) << static_cast<int>(c.fault);
    EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk) << static_cast<int>(c.fault);
    lines.Line(1).SetResponder(
        [this](FakeSerialLine& line, std::string_view written) { device.Answer(line, written); });
  }
}

TEST_F(GrasebyPumpTest, SupervisionRepliesToTheRateCheck) {
  struct Case {
    std::string reply;  // the pump's state as it answers the check
    bool keypad;
    bool alarm;
    Commands commands;
    std::int16_t pumpError;
    float rate;
  };
  const std::vector<Case> cases = {
      {"INFS", false, false, {"CHKR600"}, 0, 60},
      // Under keypad control the check and the restart are refused.
      {"INFS", true, false, {"CHKR600", "CHGR600"}, PumpError::kNoComputerControl, 60},
      {"STBY", false, false, {"CHKR600", "CHGR600", "STRT"}, 0, 60},
      {"INFS", false, true, {"CHKR600", "CHGR600"}, PumpError::kCheckAlarm, 0},
  };
  for (const Case& c : cases) {
    GrasebyDevice fresh;
    device = fresh;
    ConnectAndInfuse();
    device.state = c.reply;
    device.keypad = c.keypad;
    device.alarm = c.alarm;
    Advance(1000);
    pump->KeepPumping(Now());
    EXPECT_EQ(TakeCommands(), c.commands) << c.reply << c.keypad << c.alarm;
    EXPECT_EQ(pump->GetPumpError(), c.pumpError) << c.reply << c.keypad << c.alarm;
    EXPECT_EQ(pump->GetInfusionRate(), c.rate) << c.reply << c.keypad << c.alarm;
  }
}

TEST_F(GrasebyPumpTest, TotalThatGoesBackIsALossOfVolumeData) {
  ConnectAndInfuse();
  device.totalTenths = 125;
  EXPECT_DOUBLE_EQ(pump->ReadVolumeInfused(130), 12.5);
  TakeCommands();

  device.totalTenths = 100;  // the pump was reset behind our back
  session.QueueButton1(PromptId::kVolumeInfusedLost);
  pump->ReadVolumeInfused(140);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kVolumeDataLost);
  EXPECT_EQ(TakeCommands(), (Commands{"TOTL", "CHGR0", "STOP"}));
  EXPECT_EQ(device.state, "STBY");
  EXPECT_EQ(session.ErrorText(),
            "Volume infused data lost at time 140\n"
            "Reported volume infused:      10.00000000\n"
            "PriorReportedVolumeInfused:      12.50000000\n");
  EXPECT_EQ(session.Prompts().back().text, CSerialPumpDriver::kVolumeLostWarning);

  // Held at 0 until the syringe is changed.
  pump->SetInfusionRate(60, 150);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(GrasebyPumpTest, SilentPumpShowsNoResponseAndIsRestartedWhenItAnswersAgain) {
  ConnectAndInfuse();
  device.allFault = GrasebyDevice::Fault::kSilent;
  Advance(1000);
  const std::uint32_t silentFrom = Tick();
  pump->KeepPumping(Now());
  // One check, three tries of 3 s: the status line shows it 9 s after the pump fell silent.
  EXPECT_EQ(Tick() - silentFrom, 9000u);
  EXPECT_EQ(Status(), SerialError::kNoResponse);
  EXPECT_EQ(TakeCommands(), Commands(3, "CHKR600"));

  // Silent, it costs the loop one reply time-out every five seconds, and the volume stays as
  // last known.
  const std::uint32_t probeFrom = Tick();
  while (Tick() - probeFrom < CGrasebyPump::kSilentProbeInterval_ms) {
    pump->KeepPumping(Now());
    Advance(10);
  }
  EXPECT_TRUE(TakeCommands().empty());
  pump->KeepPumping(Now());
  EXPECT_EQ(TakeCommands(), Commands{"CHKR600"});
  EXPECT_EQ(Tick() - probeFrom, 5000u + 3000u);
  const std::uint32_t readFrom = Tick();
  EXPECT_EQ(pump->ReadVolumeInfused(Now()), 0.0);
  EXPECT_EQ(Tick() - readFrom, 3000u);
  EXPECT_EQ(TakeCommands(), Commands{"TOTL"});

  // Back, but it had stopped: restarted at the next probe and the status line clears.
  device.allFault = GrasebyDevice::Fault::kNone;
  device.state = "STBY";
  Advance(CGrasebyPump::kSilentProbeInterval_ms);
  pump->KeepPumping(Now());
  EXPECT_EQ(TakeCommands(), (Commands{"CHKR600", "CHGR600", "STRT"}));
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
  Advance(1000);
  pump->KeepPumping(Now());
  EXPECT_EQ(TakeCommands(), Commands{"CHKR600"});
}

// A pump that is run from its keypad refuses every stop. It is told again once a second, not
// on every turn of the loop, until the user presses STOP on it.
TEST_F(GrasebyPumpTest, PumpOnItsKeypadIsToldToStopOnceASecond) {
  ConnectAndInfuse();
  device.keypad = true;
  pump->SetInfusionRate(0, Now());
  const Commands stopRound = {"CHGR0", "STOP", "STOP", "STOP", "STOP", "STOP"};
  Commands twice = stopRound;
  twice.insert(twice.end(), stopRound.begin(), stopRound.end());
  EXPECT_EQ(TakeCommands(), twice);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kNoComputerControl);

  // Three seconds of loop turns: three more rounds.
  for (int turn = 0; turn < 300; ++turn) {
    Advance(10);
    pump->KeepPumping(Now());
  }
  Commands thrice;
  for (int round = 0; round < 3; ++round) {
    thrice.insert(thrice.end(), stopRound.begin(), stopRound.end());
  }
  EXPECT_EQ(TakeCommands(), thrice);

  device.keypad = false;
  device.state = "STBY";
  Advance(1000);
  pump->KeepPumping(Now());
  EXPECT_EQ(TakeCommands(), Commands{"CHGR0"});
  Advance(1000);
  pump->KeepPumping(Now());
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_EQ(pump->GetPumpError(), 0);
}

// In alarm the rate is held at 0 and the pump is asked once a second how it stands; once the
// user has cleared the alarm on the pump, the error ends and the next rate starts it again.
TEST_F(GrasebyPumpTest, AlarmHoldsTheRateAtZeroUntilItIsClearedOnThePump) {
  ConnectAndInfuse();
  device.alarm = true;
  device.state = "STBY";
  Advance(1000);
  pump->KeepPumping(Now());
  EXPECT_EQ(TakeCommands(), (Commands{"CHKR600", "CHGR600"}));
  EXPECT_EQ(pump->GetPumpError(), PumpError::kCheckAlarm);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  pump->SetInfusionRate(60, Now());
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  EXPECT_EQ(TakeCommands(), (Commands{"CHGR0", "CHCK"}));

  // Still in alarm: a check a second, nothing else, and the volume is still read.
  for (int turn = 0; turn < 300; ++turn) {
    Advance(10);
    pump->KeepPumping(Now());
  }
  pump->ReadVolumeInfused(Now());
  pump->SetInfusionRate(60, Now());
  EXPECT_EQ(TakeCommands(), (Commands{"CHCK", "CHCK", "CHCK", "TOTL"}));
  EXPECT_EQ(pump->GetPumpError(), PumpError::kCheckAlarm);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);

  device.alarm = false;  // cleared on the pump
  Advance(1000);
  pump->KeepPumping(Now());
  EXPECT_EQ(TakeCommands(), Commands{"CHCK"});
  EXPECT_EQ(pump->GetPumpError(), 0);
  Advance(1000);
  pump->KeepPumping(Now());
  EXPECT_TRUE(TakeCommands().empty());
  pump->SetInfusionRate(60, Now());
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
  EXPECT_EQ(TakeCommands(), (Commands{"CHGR600", "STRT", "CHKR600"}));
}

TEST_F(GrasebyPumpTest, PauseReadsAndZeroesThePumpTotal) {
  ConnectAndInfuse();
  device.totalTenths = 100;
  pump->PausePump(1, Now());
  EXPECT_EQ(TakeCommands(), (Commands{"CHGR0", "STOP", "TOTL", "ZTOT"}));
  EXPECT_EQ(device.totalTenths, 0);
  EXPECT_DOUBLE_EQ(pump->GetVolumeInfused(Now()), 10.0);

  // Paused: nothing is sent.
  Advance(5000);
  pump->KeepPumping(Now());
  pump->SetInfusionRate(60, Now());
  EXPECT_TRUE(TakeCommands().empty());

  pump->PausePump(0, Now());
  EXPECT_EQ(TakeCommands(), Commands{"CHCK"});
  device.totalTenths = 5;
  EXPECT_DOUBLE_EQ(pump->ReadVolumeInfused(Now()), 10.5);
}

TEST_F(GrasebyPumpTest, SyringeChangeOnAPumpThatStaysSilentEndsWithNotFound) {
  ConnectAndInfuse();
  device.allFault = GrasebyDevice::Fault::kSilent;
  session.QueueButton1(PromptId::kPumpNotFound);
  const std::uint32_t start = Tick();
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kAborted);
  const std::uint32_t took = Tick() - start;
  EXPECT_GE(took, CGrasebyPump::kSettleSilence_ms);
  EXPECT_LE(took, CGrasebyPump::kSettleSilence_ms + 20000u);
  EXPECT_EQ(session.Prompts().back().text, "Pump not found... Please check connection and re-try");
  EXPECT_EQ(Status(), SerialError::kNoResponse);
}

TEST_F(GrasebyPumpTest, SyringeChangeWaitsForAnAlarmToBeCleared) {
  ConnectAndInfuse();
  device.alarm = true;
  int checks = 0;
  lines.Line(1).SetResponder([this, &checks](FakeSerialLine& line, std::string_view written) {
    if (written.substr(1, 4) == "CHCK" && ++checks == 4) {
      device.alarm = false;  // the user clears it at the pump
    }
    device.Answer(line, written);
  });
  session.QueueButton1(PromptId::kPurgeDialog);
  session.QueueButton2(PromptId::kPurgeQuestion);
  session.QueueValue(30, PromptId::kSyringeVolume);
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kDone);
  EXPECT_EQ(checks, 4);
  EXPECT_EQ(pump->GetPumpError(), 0);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk);
}

TEST_F(GrasebyPumpTest, DestructionStopsThePump) {
  ConnectAndInfuse();
  pump.reset();
  EXPECT_EQ(TakeCommands(), (Commands{"CHGR0", "STOP"}));
  EXPECT_EQ(device.state, "STBY");
}

TEST_F(GrasebyPumpTest, DestructionOfADeadPumpIsBounded) {
  ConnectAndInfuse();
  device.allFault = GrasebyDevice::Fault::kSilent;
  const std::uint32_t start = Tick();
  pump.reset();
  EXPECT_EQ(Tick() - start, 3u * CGrasebyPump::kShutdownReplyTimeout_ms);
  EXPECT_EQ(TakeCommands(), Commands(3, "CHGR0"));
}

// The pump falls silent for 20 s in the middle of an infusion at 60 ml/h and goes on infusing;
// the control loop runs on the session's clock as the session's control thread does. Only the
// pump's line waits for it: the first call that finds the line busy waits the 150 ms the
// device lock always allowed, later ones not at all until the line has caught up.
TEST_F(GrasebyPumpTest, ASilentPumpNeverHoldsUpTheControlLoop) {
  Connect();
  platform::LockstepParticipation control{&session.Clock(), "control"};
  const std::int32_t start = Now();
  double delivered_ml = 0;
  const pump_drill::Report report =
      pump_drill::RunControlLoop(*pump, session, 60, 10, 60.0, [&](std::int32_t second) {
        if (device.state == "INFS") {
          delivered_ml += device.rate / 3600.0;
        }
        device.totalTenths = static_cast<int>(std::lround(delivered_ml * 10));
        const bool silent = second >= start + 20 && second < start + 40;
        device.allFault = silent ? GrasebyDevice::Fault::kSilent : GrasebyDevice::Fault::kNone;
        if (second == start + 40) {
          device.commands.clear();
        }
      });

  EXPECT_EQ(report.stepSeconds, pump_drill::EverySecond(start, start + 59));
  // The step's reading at the silence's first second, and a call that met the line in one
  // of its probes of the silent pump (one try of 3 s every 5 s).
  EXPECT_EQ(report.slowCalls, (std::vector<pump_drill::SlowCall>{{20000, 150}, {37000, 150}}));
  // "No response" once the first try has timed out (3 s), until the pump answers again.
  EXPECT_EQ(report.FirstSecondWithStatus(SerialError::kNoResponse, start), start + 23);
  EXPECT_EQ(report.FirstSecondWithStatus(0, start + 23), start + 41);
  // The readings are what the pump reported; what it delivered while silent comes with the
  // first reading after it.
  EXPECT_EQ(report.readings, (std::map<std::int32_t, double>{{start, 0.0},
                                                             {start + 10, 0.2},
                                                             {start + 20, 0.2},
                                                             {start + 30, 0.2},
                                                             {start + 40, 0.7},
                                                             {start + 50, 0.8}}));
  EXPECT_EQ(pump->ReadVolumeInfused(Now()), 1.0);
  // Supervised again: the running rate is confirmed once a second.
  const Commands after = TakeCommands();
  EXPECT_EQ(std::count(after.begin(), after.end(), "CHKR600"), 19);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
  EXPECT_EQ(device.state, "INFS");
}

// The session's step watch finds the control step late while the line is still waiting for a
// silent pump: the rate the control thread left for the line is never written, the stop goes
// out first once the pump answers, and the next step is computed anew.
TEST_F(GrasebyPumpTest, TheStepWatchStopsAPumpWhoseLineIsBusy) {
  ConnectAndInfuse();
  platform::LockstepParticipation control{&session.Clock(), "control"};
  device.allFault = GrasebyDevice::Fault::kSilent;
  const std::int64_t before = session.Clock().NowMs();
  pump->ReadVolumeInfused(Now());
  pump->SetInfusionRate(120, Now());
  EXPECT_EQ(session.Clock().NowMs() - before, 150);  // the reading waited, the rate did not
  EXPECT_TRUE(pump->OnControlStepLate(30, Now()));
  EXPECT_EQ(session.Clock().NowMs() - before, 150);
  EXPECT_NE(session.ErrorText().find("Pump stopped: the control step came 30 s late"),
            std::string::npos);

  // The pump answers again after the reading's second try was sent: the third is answered.
  session.Clock().SleepMs(4000);
  device.allFault = GrasebyDevice::Fault::kNone;
  session.Clock().SleepMs(10000);
  EXPECT_EQ(TakeCommands(), (Commands{"TOTL", "TOTL", "TOTL", "CHGR0", "STOP"}));
  EXPECT_EQ(device.state, "STBY");
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  // The next step runs at once and commands what it computes.
  pump->Infuse(Now());
  EXPECT_EQ(pump->GetNextInfusionTime(), Now() + 10);
}

}  // namespace
