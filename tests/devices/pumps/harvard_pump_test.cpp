#include "devices/pumps/harvard_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// The pump the test plays: it answers each line as a Harvard 22 does (CR LF, data, CR LF,
// prompt) from a state the test sets. It does not move by itself; the test sets the volume it
// has delivered.
struct HarvardDevice {
  void Answer(FakeSerialLine& line, std::string_view written) {
    std::string command(written);
    lines.push_back(command);
    if (silent) {
      if (lineErrors != 0) {
        line.InjectLineErrors(lineErrors);
      }
      return;
    }
    if (!randomReplies.empty()) {
      line.QueueInput(randomReplies.front());
      randomReplies.erase(randomReplies.begin());
      return;
    }
    const std::string head = command.substr(0, 3);
    const double value = command.size() > 4 ? std::atof(command.c_str() + 4) : 0.0;
    char data[32] = "";
    bool outOfRange = false;
    if (head == "RUN") {
      prompt = stalled ? '*' : '>';
    } else if (head == "STP") {
      prompt = stalled ? '*' : ':';
    } else if (head == "REV") {
      prompt = '<';
    } else if (head == "CLV") {
      volume = 0;
    } else if (head == "MLH") {
      outOfRange = value > highestRate;
      if (!outOfRange) {
        rate = value;
      }
    } else if (head == "MMD") {
      diameter = value;
    } else if (head == "MLT") {
      target = value;
    } else if (head == "DIA") {
      std::snprintf(data, sizeof data, "%8.4f", diameter);
    } else if (head == "RAT") {
      std::snprintf(data, sizeof data, "%8.3f", rate);
    } else if (head == "VOL") {
      std::snprintf(data, sizeof data, "%8.4f", volume);
    }
    std::string reply = noise + "\r\n";
    if (outOfRange) {
      reply += "OOR\r\n";
    } else if (data[0] != '\0') {
      reply += std::string(data) + "\r\n";
    }
    reply.push_back(prompt);
    line.QueueInput(reply);
  }

  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(lines);
    return taken;
  }

  char prompt = ':';
  bool stalled = false;
  bool silent = false;
  std::uint32_t lineErrors = 0;
  std::string noise;
  std::vector<std::string> randomReplies;
  double diameter = 0;
  double rate = 0;
  double target = 0;
  double volume = 0;
  double highestRate = 1e6;
  std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

class HarvardPumpTest : public ::testing::Test {
 protected:
  static constexpr int kBd20 = 2;

  HarvardPumpTest() {
    lines.Line(1).SetResponder(
        [this](FakeSerialLine& line, std::string_view written) { device.Answer(line, written); });
    session.SetSystemMode(system_mode::kReal | system_mode::kRunning);
    session.SetRelativeTime(100);
  }

  void Make(int syringeType = kBd20) {
    pump.reset();  // the line is exclusive: the old pump must let go of it first
    pump = std::make_unique<CHarvardPump>(&lines, &session.Ui(), &session, &model, 1,
                                          platform::kParityNone, 0, syringeType);
  }

  void QueueConnection(double syringe_ml) {
    session.QueueButton1(PromptId::kPumpConnectionWarning);
    session.QueueButton1(PromptId::kPutNewSyringe);
    session.QueueButton1(PromptId::kPurgeDialog);
    session.QueueButton2(PromptId::kPurgeQuestion);
    session.QueueValue(syringe_ml, PromptId::kSyringeVolume);
  }

  void Connect(int syringeType = kBd20, double syringe_ml = 50) {
    Make(syringeType);
    QueueConnection(syringe_ml);
    ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
    device.Take();
  }

  std::int16_t Status() {
    std::string text;
    return pump->GetStatus(text);
  }

  std::uint32_t Tick() { return session.Clock().TickCountMs(); }

  platform::FakeSerialLineProvider lines;
  HarvardDevice device;
  FakeSession session;
  CPkModel model;
  std::unique_ptr<CHarvardPump> pump;
};

TEST_F(HarvardPumpTest, ConnectionFindsThePumpPullsThePusherBackAndAsksTheSyringe) {
  Make();
  EXPECT_EQ(lines.Line(1).LastSettings().stopBits, platform::kStopBitsTwo);
  EXPECT_EQ(lines.Line(1).LastSettings().dataBits, 8);
  EXPECT_EQ(lines.Line(1).LastSettings().baud, 9600);
  QueueConnection(50);
  const std::uint32_t start = Tick();
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);

  EXPECT_EQ(device.Take(), (Lines{"KEY\r", "MLT 000.000\r", "STP\r", "CLV\r", "MLH 821.100\r",
                                  "REV\r", "MLT 000.000\r", "STP\r", "CLV\r", "CLV\r", "CLV\r"}));
  EXPECT_EQ(Tick() - start, CHarvardPump::kPullBack_ms);
  EXPECT_EQ(Status(), PumpStatus::kOk);
  EXPECT_EQ(pump->GetMaxRate(), 821.1f);
  struct Shown {
    std::string text;
    int type;
  };
  const std::vector<Shown> expected = {
      {std::string(CHarvardPump::kHarvardWarning), 1},
      {"Put new syringe in the pump. When necessary, turn the pump on and/or acknowledge the "
       "selected syringe on the pump. Afterwards, press OK. ",
       7},
      {"Initialising pump.", 0},
      {"Pump found. Please wait...", 0},
      {"Purge dialog: place syringe, seat syringe clamp and acknowledge syringe type on pump. "
       "When done, press OK button",
       7},
      {"Do you want to purge the line ?", 8},
      {"Current volume in syringe? (mls)", 14},
  };
  const auto prompts = session.Prompts();
  ASSERT_EQ(prompts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(prompts[i].text, expected[i].text) << i;
    EXPECT_EQ(prompts[i].type, expected[i].type) << i;
  }
  EXPECT_TRUE(CHarvardPump::kHarvardWarning.starts_with(
      "WARNING! This program becomes a medical device when connected"));
  EXPECT_NE(CHarvardPump::kHarvardWarning.find("protocol.\r\n\r\nNEVER PRESS"), std::string::npos);
  EXPECT_NE(CHarvardPump::kHarvardWarning.find("overdosing! \r\n\r\nREMARK"), std::string::npos);
  EXPECT_TRUE(CHarvardPump::kHarvardWarning.ends_with("sizes.\r\n\r\nThe pump will be setup now."));
}

TEST_F(HarvardPumpTest, SyringeTypeSetByPumpCannotBeDriven) {
  Make(0);
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  session.QueueButton1(PromptId::kHarvardWrongSyringe);
  EXPECT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
  EXPECT_EQ(Status(), PumpStatus::kNotInitialised);
  EXPECT_TRUE(device.Take().empty());
  ASSERT_EQ(session.Prompts().size(), 2u);
  EXPECT_EQ(session.Prompts()[1].text,
            "Wrong syringe type selected. Cannot initialize pump. Please restart.");
  EXPECT_EQ(session.Prompts()[1].type, 1);
  // Nothing reaches the pump, and the lock was given back.
  pump->SetInfusionRate(60, 110);
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kDone);
  EXPECT_TRUE(device.Take().empty());
  pump.reset();
  EXPECT_TRUE(device.Take().empty());
}

TEST_F(HarvardPumpTest, SilentPumpIsSearchedFiveTimesThenReportedMissing) {
  Make();
  device.silent = true;
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  session.QueueButton1(PromptId::kPutNewSyringe);
  session.QueueButton1(PromptId::kPumpNotFound);
  EXPECT_EQ(pump->ConnectPump(session, model), CPumpDriver::kNotFound);
  EXPECT_EQ(device.Take(), Lines(15, "KEY\r"));
  std::vector<std::string> progress;
  for (const auto& p : session.Prompts()) {
    if (p.text.starts_with("Pump not found")) {
      progress.push_back(p.text);
    }
  }
  EXPECT_EQ(progress,
            (std::vector<std::string>{
                "Pump not found |||           \r\nPlease turn the pump on and check connection.",
                "Pump not found ||||||         \r\nPlease turn the pump on and check connection.",
                "Pump not found |||||||||       \r\nPlease turn the pump on and check connection.",
                "Pump not found ||||||||||||     \r\nPlease turn the pump on and check connection.",
                "Pump not found... Please check connection and re-try"}));
  EXPECT_EQ(session.Prompts().back().type, 7);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kNotInitialised);
  std::string text;
  EXPECT_EQ(pump->CSerialPort::GetStatus(text), SerialError::kNoResponse);
}

TEST_F(HarvardPumpTest, RateWritesSetDiameterTargetThreeSecondsAheadAndRate) {
  Connect();
  device.volume = 5.0;
  pump->SetInfusionRate(120, 110);
  EXPECT_EQ(device.Take(), (Lines{"DIA\r", "MMD 019.130\r", "VOL\r", "MLT 005.100\r",
                                  "MLH 120.000\r", "RUN\r", "RAT\r"}));
  EXPECT_EQ(pump->GetInfusionRate(), 120.0f);
  EXPECT_EQ(pump->GetRunState(), harvard::kRunInfusing);

  pump->SetInfusionRate(600, 120);
  EXPECT_EQ(device.Take(), (Lines{"DIA\r", "VOL\r", "MLT 005.500\r", "MLH 600.000\r", "RAT\r"}));
  EXPECT_EQ(pump->GetInfusionRate(), 600.0f);
}

TEST_F(HarvardPumpTest, RatesAreHeldInsideTheSyringeTypesRange) {
  struct Case {
    int syringe;
    double asked;
    float commanded;
    std::string rateLine;  // empty: the pump is stopped ("MLT 000.000", "STP")
  };
  const std::vector<Case> cases = {
      {1, 0.02, 0, ""},
      {1, 0.028, 0, ""},
      {1, 0.03, 0.03f, "MLH 000.030\r"},
      {1, 500, 461, "MLH 461.000\r"},
      {2, 1000, 821.1f, "MLH 821.100\r"},
      {2, -5, 0, ""},
      {2, std::nan(""), 0, ""},
      {2, HUGE_VAL, 821.1f, "MLH 821.100\r"},
      {3, 1500, 1208, "MLH 1208.000\r"},
      {3, 0.12, 0, ""},
  };
  for (const Case& c : cases) {
    device = HarvardDevice{};
    Connect(c.syringe);
    pump->SetInfusionRate(1, 110);  // running, so that every case changes something
    device.Take();
    pump->SetInfusionRate(c.asked, 120);
    const Lines written = device.Take();
    EXPECT_EQ(pump->GetInfusionRate(), c.commanded) << c.syringe << " " << c.asked;
    EXPECT_LE(pump->GetInfusionRate(), pump->GetMaxRate());
    if (c.rateLine.empty()) {
      EXPECT_EQ(written, (Lines{"MLT 000.000\r", "STP\r"})) << c.asked;
    } else {
      ASSERT_GE(written.size(), 4u) << c.asked;
      EXPECT_EQ(written[3], c.rateLine) << c.asked;
    }
  }
}

TEST_F(HarvardPumpTest, TargetIsRenewedOnceMoreThanTwoSecondsHavePassed) {
  Connect();
  device.volume = 1.0;
  pump->SetInfusionRate(60, 110);
  device.Take();

  session.Clock().Advance(CHarvardPump::kRenewInterval_ms);
  pump->KeepPumping(110);
  EXPECT_TRUE(device.Take().empty());

  session.Clock().Advance(1);
  device.volume = 1.034;
  pump->KeepPumping(112);
  EXPECT_EQ(device.Take(), (Lines{"DIA\r", "VOL\r", "MLT 001.134\r", "MLH 060.000\r", "RAT\r"}));

  // The pump reached its target and stopped: the renewal starts it again.
  session.Clock().Advance(2001);
  device.prompt = ':';
  pump->KeepPumping(114);
  EXPECT_EQ(device.Take(),
            (Lines{"DIA\r", "VOL\r", "MLT 001.134\r", "MLH 060.000\r", "RUN\r", "RAT\r"}));
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
}

TEST_F(HarvardPumpTest, StallIsAnEmptySyringeOnlyWhenNoMoreThanOneMlIsLeft) {
  Connect(kBd20, 20);
  struct Case {
    double delivered;
    std::int16_t error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {5, PumpError::kStalled, "Stalled: check syringe & tubing"},
      {19.2, PumpError::kSyringeEmpty, "Syringe empty.  Please change now."},
  };
  for (const Case& c : cases) {
    device.stalled = false;
    device.prompt = ':';
    device.volume = c.delivered;
    pump->ReadVolumeInfused(110);
    pump->SetInfusionRate(1, 110);
    pump->SetInfusionRate(60, 110);
    device.Take();
    device.stalled = true;
    device.prompt = '*';
    session.Clock().Advance(2001);
    pump->KeepPumping(112);
    // A stalled pump is not started again; its rate reads as 0.
    EXPECT_EQ(device.Take(), (Lines{"DIA\r", "RAT\r"})) << c.delivered;
    EXPECT_EQ(pump->GetPumpError(), c.error) << c.delivered;
    EXPECT_EQ(pump->GetInfusionRate(), 0.0f) << c.delivered;
    std::string text;
    EXPECT_EQ(pump->GetStatus(text), c.error);
    text.resize(c.text.size());
    EXPECT_EQ(text, c.text);
  }
}

// After a pause the pump's total starts again from 0; what is left in the syringe still
// counts what was delivered before it.
TEST_F(HarvardPumpTest, SyringeLeftCountsWhatWasDeliveredBeforeAPause) {
  Connect(kBd20, 20);
  device.volume = 19.5;
  pump->ReadVolumeInfused(110);
  pump->PausePump(1, 120);
  pump->PausePump(0, 130);
  device.volume = 0;
  device.stalled = true;
  device.prompt = '*';
  pump->SetInfusionRate(60, 140);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kSyringeEmpty);
}

TEST_F(HarvardPumpTest, OutOfRangeAnswerIsAnInvalidRate) {
  Connect();
  device.highestRate = 100;
  pump->SetInfusionRate(200, 110);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kInvalidInfusionRate);
  // A pump that refused the rate is not started.
  EXPECT_EQ(device.Take(),
            (Lines{"DIA\r", "MMD 019.130\r", "VOL\r", "MLT 000.167\r", "MLH 200.000\r"}));
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
}

TEST_F(HarvardPumpTest, SilentPumpShowsInTheStatusAndIsTakenBackWhenItAnswers) {
  Connect();
  device.volume = 2;
  pump->ReadVolumeInfused(110);
  pump->SetInfusionRate(60, 110);
  device.Take();

  device.silent = true;
  session.Clock().Advance(2001);
  std::uint32_t start = Tick();
  pump->KeepPumping(112);
  // Three tries of the first query, then the renewal gives up.
  EXPECT_EQ(device.Take(), Lines(3, "DIA\r"));
  EXPECT_EQ(Tick() - start, 3 * CHarvardPump::kReplyTimeout_ms);
  EXPECT_EQ(Status(), SerialError::kNoResponse);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);

  // Not asked again at once, then with one try while it stays silent.
  pump->KeepPumping(118);
  EXPECT_TRUE(device.Take().empty());
  session.Clock().Advance(2001);
  start = Tick();
  pump->KeepPumping(120);
  EXPECT_EQ(device.Take(), Lines(1, "DIA\r"));
  EXPECT_EQ(Tick() - start, CHarvardPump::kReplyTimeout_ms);
  EXPECT_EQ(pump->ReadVolumeInfused(122), 2.0);

  // Line errors during the silence make it a communications error.
  device.lineErrors = platform::kLineErrorParity;
  session.Clock().Advance(2001);
  pump->KeepPumping(124);
  EXPECT_EQ(pump->GetErrorCode(), SerialError::kCommunicationsError);
  device.Take();

  // It answers again, stopped at its target: the rate is written anew.
  device.silent = false;
  device.lineErrors = 0;
  device.prompt = ':';
  device.volume = 2.1;
  session.Clock().Advance(2001);
  pump->KeepPumping(126);
  EXPECT_EQ(device.Take(),
            (Lines{"DIA\r", "VOL\r", "MLT 002.200\r", "MLH 060.000\r", "RUN\r", "RAT\r"}));
  EXPECT_EQ(Status(), SerialError::kOk);
  EXPECT_EQ(pump->ReadVolumeInfused(128), 2.1);
}

TEST_F(HarvardPumpTest, NoiseBeforeAReplyIsSkippedAndGarbageIsNoReply) {
  Connect();
  device.noise = "x\r>\n\r";
  device.volume = 3.25;
  EXPECT_EQ(pump->ReadVolumeInfused(110), 3.25);
  EXPECT_EQ(Status(), SerialError::kOk);

  device.noise.clear();
  device.randomReplies = {"garbage without a line end", "\r", "\n:"};
  EXPECT_EQ(pump->ReadVolumeInfused(120), 3.25);
  EXPECT_EQ(Status(), SerialError::kNoResponse);

  // A VOL answer that is no number leaves the total as last known.
  device.randomReplies = {"\r\n  12.#40\r\n:"};
  EXPECT_EQ(pump->ReadVolumeInfused(130), 3.25);
  EXPECT_EQ(Status(), SerialError::kOk);
}

TEST_F(HarvardPumpTest, VolumeGoingBackIsALossOfVolumeData) {
  Connect();
  device.volume = 4;
  EXPECT_EQ(pump->ReadVolumeInfused(110), 4.0);
  pump->SetInfusionRate(60, 110);
  device.Take();
  session.QueueButton1(PromptId::kVolumeInfusedLost);
  device.volume = 1;
  EXPECT_EQ(pump->ReadVolumeInfused(120), 1.0);
  EXPECT_EQ(Status(), PumpStatus::kVolumeDataLost);
  EXPECT_EQ(device.Take(), (Lines{"VOL\r", "MLT 000.000\r", "STP\r"}));
  EXPECT_NE(session.ErrorText().find("Volume infused data lost at time 120\n"), std::string::npos);
  pump->SetInfusionRate(60, 130);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
}

TEST_F(HarvardPumpTest, PauseStopsAndHandsThePumpToItsKeypad) {
  Connect();
  device.volume = 3;
  pump->SetInfusionRate(60, 110);
  device.Take();
  pump->PausePump(1, 120);
  EXPECT_EQ(device.Take(), (Lines{"MLT 000.000\r", "STP\r", "VOL\r", "CLV\r", "STP\r", "KEY\r"}));
  EXPECT_EQ(Status(), PumpStatus::kPaused);
  EXPECT_EQ(pump->GetVolumeInfused(120), 3.0);

  pump->PausePump(0, 130);
  EXPECT_TRUE(device.Take().empty());
  EXPECT_EQ(Status(), PumpStatus::kOk);
  device.volume = 0.5;
  pump->SetInfusionRate(60, 140);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
  EXPECT_EQ(pump->ReadVolumeInfused(150), 3.5);
}

// While the line is purged the pump stays on its leash: the target is renewed every two
// seconds. What the purge pushed through is not counted.
TEST_F(HarvardPumpTest, SyringeChangePurgesOnTheLeashAndCountsOnlyWhatWasInfused) {
  Connect();
  device.volume = 7;
  pump->ReadVolumeInfused(110);
  pump->SetInfusionRate(60, 110);
  device.Take();

  session.QueueButton1(PromptId::kPurgeDialog);
  session.QueueButton1(PromptId::kPurgeQuestion);
  session.QueueButton1(PromptId::kPurging, 5000);
  session.QueueValue(30, PromptId::kSyringeVolume);
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kDone);
  const Lines written = device.Take();
  EXPECT_EQ(std::count(written.begin(), written.end(), "MLH 200.000\r"), 3);
  const Lines tail(written.end() - 4, written.end());
  EXPECT_EQ(tail, (Lines{"MLT 000.000\r", "STP\r", "CLV\r", "CLV\r"}));
  EXPECT_EQ(Status(), PumpStatus::kOk);
  EXPECT_EQ(pump->GetVolumeInfused(120), 7.0);
  device.volume = 0.5;
  EXPECT_EQ(pump->ReadVolumeInfused(130), 7.5);
}

TEST_F(HarvardPumpTest, SessionClosingDuringThePurgeAbortsTheSyringeChange) {
  Connect();
  session.QueueButton1(PromptId::kPurgeDialog);
  session.QueueButton1(PromptId::kPurgeQuestion);
  lines.Line(1).SetResponder([this](FakeSerialLine& line, std::string_view written) {
    device.Answer(line, written);
    if (written == "MLH 200.000\r") {
      session.Stop();
    }
  });
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kAborted);
  const Lines written = device.Take();
  const Lines tail(written.end() - 2, written.end());
  EXPECT_EQ(tail, (Lines{"MLT 000.000\r", "STP\r"}));
}

TEST_F(HarvardPumpTest, DestructionStopsThePumpAndGivesUpOnASilentOne) {
  Connect();
  pump->SetInfusionRate(60, 110);
  device.Take();
  pump.reset();
  EXPECT_EQ(device.Take(), (Lines{"STP\r", "KEY\r"}));

  Connect();
  pump->SetInfusionRate(60, 110);
  device.Take();
  device.silent = true;
  const std::uint32_t start = Tick();
  pump.reset();
  EXPECT_EQ(device.Take(), Lines(CSerialPumpDriver::kShutdownStopAttempts, "STP\r"));
  EXPECT_EQ(Tick() - start,
            CSerialPumpDriver::kShutdownStopAttempts * CHarvardPump::kReplyTimeout_ms);
}

// Whatever the line answers, the commanded rate stays a number between 0 and MaxRate, and the
// total never becomes a non-number.
TEST_F(HarvardPumpTest, RandomRepliesNeverGiveAnUnsafeRate) {
  Connect();
  std::mt19937 random(4711);
  const std::string alphabet = "\r\n:><*!O 0123456789.-eE";
  for (int round = 0; round < 100; ++round) {
    for (int i = 0; i < 12; ++i) {
      std::string reply;
      const int length = static_cast<int>(random() % 24);
      for (int k = 0; k < length; ++k) {
        reply.push_back(alphabet[random() % alphabet.size()]);
      }
      device.randomReplies.push_back(reply);
    }
    pump->SetInfusionRate(static_cast<double>(random() % 2000) - 200, round);
    const float rate = pump->GetInfusionRate();
    ASSERT_TRUE(std::isfinite(rate));
    ASSERT_GE(rate, 0.0f);
    ASSERT_LE(rate, pump->GetMaxRate());
    const double total = pump->ReadVolumeInfused(round);
    ASSERT_TRUE(std::isfinite(total));
    device.randomReplies.clear();
  }
}

// The pump falls silent for 20 s in the middle of an infusion at 60 ml/h (the test lets it run
// on; a real one would stop at its target within three seconds); the control loop runs on the
// session's clock as the session's control thread does.
TEST_F(HarvardPumpTest, ASilentPumpNeverHoldsUpTheControlLoop) {
  Connect();
  platform::LockstepParticipation control{&session.Clock(), "control"};
  const std::int32_t start = session.GetRelativeTime();
  const pump_drill::Report report =
      pump_drill::RunControlLoop(*pump, session, 60, 10, 60.0, [&](std::int32_t second) {
        if (device.prompt == '>') {
          device.volume += device.rate / 3600.0;
        }
        device.silent = second >= start + 20 && second < start + 40;
        if (second == start + 40) {
          device.Take();
        }
      });
  EXPECT_EQ(report.stepSeconds, pump_drill::EverySecond(start, start + 59));
  // The step's reading at the silence's first second, the next step's, and a call that met the
  // line in one of its renewals (one try of 2 s per command, every 2 s).
  EXPECT_EQ(report.slowCalls,
            (std::vector<pump_drill::SlowCall>{{20000, 150}, {30000, 150}, {36010, 150}}));
  // "No response" once the first try has timed out (2 s), until the pump answers again.
  EXPECT_EQ(report.FirstSecondWithStatus(SerialError::kNoResponse, start), start + 22);
  EXPECT_EQ(report.FirstSecondWithStatus(0, start + 22), start + 41);
  // The readings are what the pump reported; what it delivered while silent comes with the
  // first reading after it.
  const std::vector<std::pair<std::int32_t, double>> readings = {
      {start, 0.0},         {start + 10, 0.1667}, {start + 20, 0.1667},
      {start + 30, 0.1667}, {start + 40, 0.6667}, {start + 50, 0.8333}};
  ASSERT_EQ(report.readings.size(), readings.size());
  for (const auto& [second, volume] : readings) {
    EXPECT_NEAR(report.readings.at(second), volume, 1e-9) << second;
  }
  EXPECT_NEAR(pump->ReadVolumeInfused(session.GetRelativeTime()), 0.9833, 1e-9);
  // Supervised again: the target is renewed every two seconds.
  const Lines after = device.Take();
  EXPECT_EQ(std::count_if(after.begin(), after.end(),
                          [](const std::string& l) { return l == "MLH 060.000\r"; }),
            10);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
}

}  // namespace
