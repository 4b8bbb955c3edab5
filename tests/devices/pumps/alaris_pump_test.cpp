#include "devices/pumps/alaris_pump.h"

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

// The pump the test plays. It decodes each frame the driver writes (with the framer, which
// its own tests pin byte for byte), answers from a state the test sets, and keeps the command
// texts. Commands other than "0,CON !" are refused with NAK while the computer has no
// control. It does not move by itself: the test sets the volume.
struct AlarisDevice {
  void Answer(FakeSerialLine& line, std::string_view written) {
    writes.emplace_back(written);
    const alaris::ScanResult frame =
        ascii ? alaris::ScanHexFrame(written) : alaris::ScanFrame(written);
    if (frame.kind != alaris::ScanResult::Kind::kComplete) {
      texts.push_back("<bad frame>");
      return;
    }
    texts.push_back(frame.text);
    if (silent) {
      return;
    }
    if (!randomReplies.empty()) {
      line.QueueInput(randomReplies.front());
      randomReplies.erase(randomReplies.begin());
      return;
    }
    std::string reply = Reply(frame.text);
    std::string wire = alaris::BuildWireFrame(frame.address, reply, ascii);
    if (badCrc) {
      wire[wire.size() - (ascii ? 3 : 2)] ^= 0x01;
    }
    line.QueueInput(noise + wire);
  }

  std::string Reply(const std::string& text) {
    const std::string head = text.substr(0, 4);
    char data[64];
    if (head == "0,ST") {
      std::string status = std::string("0,ST = ") + (infusing ? "INFUSING" : "ON HOLD");
      if (lowBattery) {
        status += " LOW BAT";
      }
      if (alarm) {
        status += " ALARM";
      }
      return status;
    }
    if (head == "0,VI") {
      std::snprintf(data, sizeof data, "0,VI = %.3fml", volume);
      return data;
    }
    if (head == "0,RT") {
      std::snprintf(data, sizeof data, "0,RT = %04.1fml/h", rate);
      return data;
    }
    if (text == "0,CON !") {
      control = true;
      return text + " ACK";
    }
    if (!control || refuseNext > 0) {
      refuseNext = refuseNext > 0 ? refuseNext - 1 : 0;
      return text + " NAK";
    }
    const double value = text.size() > 7 ? std::atof(text.c_str() + 7) : 0.0;
    if (text == "0,SR !") {
      if (startsBeforeAcknowledged > 0) {
        --startsBeforeAcknowledged;
      } else {
        infusing = true;
      }
    } else if (text == "0,SS !") {
      infusing = false;
    } else if (head == "0,RS") {
      rate = value;
    } else if (head == "0,TR") {
      if (!titration) {
        return "0,TR ERROR";
      }
      rate = value;
    } else if (text == "0,VC !") {
      volume = 0;
    } else if (text == "0,MON !") {
      control = false;
    }
    return text + " ACK";
  }

  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(texts);
    writes.clear();
    return taken;
  }

  bool ascii = false;
  bool control = false;
  bool infusing = false;
  bool titration = true;
  bool lowBattery = false;
  bool alarm = false;
  bool silent = false;
  bool badCrc = false;
  int refuseNext = 0;
  int startsBeforeAcknowledged = 0;
  std::string noise;
  std::vector<std::string> randomReplies;
  double rate = 0;
  double volume = 0;
  std::vector<std::string> texts;
  std::vector<std::string> writes;
};

using Texts = std::vector<std::string>;

class AlarisPumpTest : public ::testing::Test {
 protected:
  AlarisPumpTest() {
    lines.Line(1).SetResponder(
        [this](FakeSerialLine& line, std::string_view written) { device.Answer(line, written); });
    session.SetSystemMode(system_mode::kReal | system_mode::kRunning);
    session.SetRelativeTime(100);
  }

  void Make(bool ascii = false, int address = 1) {
    pump.reset();  // the line is exclusive: the old pump must let go of it first
    device.ascii = ascii;
    pump = std::make_unique<CAlarisPump>(&lines, &session.Ui(), &session, &model, 1,
                                         platform::kParityNone, 0, address, ascii ? 1 : 0);
  }

  void QueueConnection(double syringe_ml) {
    session.QueueButton1(PromptId::kPumpConnectionWarning);
    session.QueueButton1(PromptId::kPutNewSyringe);
    session.QueueButton1(PromptId::kPurgeDialog);
    session.QueueButton2(PromptId::kPurgeQuestion);
    session.QueueValue(syringe_ml, PromptId::kSyringeVolume);
  }

  void Connect(bool ascii = false, double syringe_ml = 50) {
    Make(ascii);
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
  AlarisDevice device;
  FakeSession session;
  CPkModel model;
  std::unique_ptr<CAlarisPump> pump;
};

const Texts kConnectionTexts = {
    // Search, take control, clear the volume.
    "0,ST ?", "0,CON !", "0,VC !",
    // Syringe change: stop, zero, hand the pump to the user.
    "0,SS !", "0,ST ?", "0,CON !", "0,VC !", "0,ST ?", "0,MON !",
    // Run at 0.1 ml/h once the user acknowledged the syringe; the pump wants control back.
    "0,SS !", "0,CON !", "0,SS !", "0,RS = 00.1", "0,SR !", "0,ST ?",
    // Titration probe, release, no purge, clear, release.
    "0,SS !", "0,TR = 00.1", "0,ST ?", "0,MON !", "0,VC !", "0,CON !", "0,VC !", "0,ST ?",
    "0,MON !",
    // After the syringe volume: control and a zero total.
    "0,CON !", "0,VC !"};

TEST_F(AlarisPumpTest, ConnectionTakesControlProbesTitrationAndAsksTheSyringe) {
  Make();
  EXPECT_EQ(lines.Line(1).LastSettings().stopBits, platform::kStopBitsOne);
  EXPECT_EQ(lines.Line(1).LastSettings().dataBits, 8);
  QueueConnection(50);
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);

  ASSERT_FALSE(device.writes.empty());
  EXPECT_EQ(device.writes.front(), std::string("\x7E\x01\x13\x00\x06"
                                               "0,ST ?"
                                               "\xDB\x43\x7E",
                                               14));
  EXPECT_EQ(device.Take(), kConnectionTexts);
  EXPECT_EQ(Status(), PumpStatus::kOk);
  EXPECT_TRUE(pump->HasTitration());
  EXPECT_EQ(pump->GetMaxRate(), 1200.0f);
  EXPECT_TRUE(device.control);
  const auto prompts = session.Prompts();
  ASSERT_EQ(prompts.size(), 7u);
  EXPECT_EQ(prompts[0].text, CPumpDriver::kConnectionWarning);
  EXPECT_EQ(prompts[0].type, 1);
  EXPECT_EQ(prompts[2].text, "Initialising pump.");
  EXPECT_EQ(prompts[3].text, "Pump found. Please wait...");
  EXPECT_EQ(prompts[4].text,
            "Purge dialog: place syringe, seat syringe clamp and acknowledge syringe type on "
            "pump. When done, press OK button");
  EXPECT_EQ(prompts[4].type, 7);
  EXPECT_EQ(prompts[6].text, "Current volume in syringe? (mls)");
}

TEST_F(AlarisPumpTest, HexadecimalTextCarriesTheSameExchanges) {
  Make(true);
  QueueConnection(50);
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
  EXPECT_EQ(device.writes.front(), "7E01130006302C5354203FDB437E");
  EXPECT_EQ(device.Take(), kConnectionTexts);
  pump->SetInfusionRate(5, 110);
  EXPECT_EQ(pump->GetInfusionRate(), 5.0f);
  EXPECT_EQ(Status(), SerialError::kOk);
}

TEST_F(AlarisPumpTest, WaitsUntilTheUserAcknowledgesTheSyringeOnThePump) {
  Make();
  device.startsBeforeAcknowledged = 3;
  QueueConnection(50);
  const std::uint32_t start = Tick();
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
  const Texts texts = device.Take();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "0,SR !"), 4);
  EXPECT_EQ(Tick() - start, 3 * CAlarisPump::kAcknowledgePoll_ms);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kNone);
}

TEST_F(AlarisPumpTest, SessionClosingWhileWaitingForTheAcknowledgementAbortsTheConnection) {
  Make();
  device.startsBeforeAcknowledged = 1000;
  int starts = 0;
  lines.Line(1).SetResponder([&](FakeSerialLine& line, std::string_view written) {
    device.Answer(line, written);
    if (device.texts.back() == "0,SR !" && ++starts == 4) {
      session.Stop();
    }
  });
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  session.QueueButton1(PromptId::kPutNewSyringe);
  session.QueueButton1(PromptId::kPurgeDialog);
  EXPECT_EQ(pump->ConnectPump(session, model), CPumpDriver::kAborted);
  EXPECT_EQ(starts, 4);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kPurgeDialogs);
}

TEST_F(AlarisPumpTest, PumpWithoutTitrationIsWarnedAndGetsStopSetStart) {
  Make();
  device.titration = false;
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  session.QueueButton1(PromptId::kPutNewSyringe);
  session.QueueButton1(PromptId::kPurgeDialog);
  session.QueueButton1(PromptId::kAlarisNoTitration);
  session.QueueButton2(PromptId::kPurgeQuestion);
  session.QueueValue(50, PromptId::kSyringeVolume);
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
  EXPECT_FALSE(pump->HasTitration());
  EXPECT_EQ(session.UnansweredPrompts(), std::vector<std::string>{});
  bool warned = false;
  for (const auto& p : session.Prompts()) {
    warned = warned || (p.text == CAlarisPump::kNoTitrationWarning && p.type == 1);
  }
  EXPECT_TRUE(warned);
  device.Take();

  pump->SetInfusionRate(5, 110);
  device.Take();
  pump->SetInfusionRate(10, 120);
  EXPECT_EQ(device.Take(),
            (Texts{"0,ST ?", "0,SS !", "0,RS = 10.0", "0,SR !", "0,ST ?", "0,ST ?", "0,RT ?"}));
  EXPECT_EQ(pump->GetInfusionRate(), 10.0f);
}

TEST_F(AlarisPumpTest, RatesAreTitratedAndSupervisedAgainstWhatThePumpReports) {
  Connect();
  pump->SetInfusionRate(5, 110);
  EXPECT_EQ(device.Take(),
            (Texts{"0,ST ?", "0,RS = 05.0", "0,SR !", "0,ST ?", "0,ST ?", "0,RT ?"}));
  EXPECT_EQ(pump->GetInfusionRate(), 5.0f);

  pump->SetInfusionRate(10, 120);
  EXPECT_EQ(device.Take(),
            (Texts{"0,TR = 10.0", "0,ST ?", "0,RT ?", "0,ST ?", "0,ST ?", "0,RT ?"}));

  // Within 1 %: nothing is written; the pump is only asked.
  pump->SetInfusionRate(10.05, 130);
  EXPECT_EQ(device.Take(), (Texts{"0,ST ?", "0,RT ?"}));

  // The pump runs another rate: it is written again at the next supervision.
  device.rate = 7;
  pump->KeepPumping(131);
  EXPECT_TRUE(device.Take().empty());
  session.Clock().Advance(CAlarisPump::kSuperviseInterval_ms);
  pump->KeepPumping(132);
  const Texts texts = device.Take();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[2], "0,TR = 10.0");
  EXPECT_EQ(device.rate, 10.0);
}

TEST_F(AlarisPumpTest, CommandedRateIsNeverAboveMaxRateNorNegative) {
  Connect();
  struct Case {
    double asked;
    float commanded;
  };
  const std::vector<Case> cases = {
      {1500, 1200},     {1199.97, 1200}, {-5, 0},      {std::nan(""), 0},
      {HUGE_VAL, 1200}, {0.04, 0},       {0.06, 0.1f}, {60, 60},
  };
  for (const Case& c : cases) {
    pump->SetInfusionRate(c.asked, 110);
    EXPECT_EQ(pump->GetInfusionRate(), c.commanded) << c.asked;
    EXPECT_LE(device.rate, 1200.0) << c.asked;
  }
}

TEST_F(AlarisPumpTest, StatusWordsSetAndClearPumpErrors) {
  Connect();
  pump->SetInfusionRate(5, 110);
  device.Take();

  // Low battery while infusing: run state 1 and error 97, which holds the rate at 0.
  device.lowBattery = true;
  session.Clock().Advance(CAlarisPump::kSuperviseInterval_ms);
  pump->KeepPumping(112);
  EXPECT_EQ(pump->GetRunState(), alaris::kRunInfusing);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kLowBattery);
  pump->SetInfusionRate(5, 120);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
  EXPECT_FALSE(device.infusing);

  device.lowBattery = false;
  device.alarm = true;
  session.Clock().Advance(CAlarisPump::kSuperviseInterval_ms);
  pump->KeepPumping(122);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kCheckAlarm);
  std::string text;
  EXPECT_EQ(pump->GetStatus(text), PumpError::kCheckAlarm);

  device.alarm = false;
  session.Clock().Advance(CAlarisPump::kSuperviseInterval_ms);
  pump->KeepPumping(124);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kNone);
  pump->SetInfusionRate(5, 130);
  EXPECT_EQ(pump->GetInfusionRate(), 5.0f);
  EXPECT_TRUE(device.infusing);
}

// A pump that does not start shows "No control. Check & Ack syringe NOW" and is asked to start
// at every supervision until the user has acknowledged its syringe.
TEST_F(AlarisPumpTest, PumpThatDoesNotStartAsksForTheSyringeAcknowledgement) {
  Connect();
  device.startsBeforeAcknowledged = 1000;
  pump->SetInfusionRate(5, 110);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kNoControlAckSyringe);
  std::string text;
  EXPECT_EQ(pump->GetStatus(text), PumpError::kNoControlAckSyringe);
  EXPECT_TRUE(text.starts_with("No control. Check & Ack syringe NOW"));
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);

  device.startsBeforeAcknowledged = 0;
  device.Take();
  session.Clock().Advance(CAlarisPump::kSuperviseInterval_ms);
  pump->KeepPumping(112);
  EXPECT_EQ(device.Take(), (Texts{"0,ST ?", "0,ST ?", "0,RS = 05.0", "0,SR !", "0,ST ?"}));
  EXPECT_TRUE(device.infusing);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kNone);
  EXPECT_EQ(pump->GetInfusionRate(), 5.0f);
}

TEST_F(AlarisPumpTest, RefusedCommandTakesControlAndIsSentAgain) {
  Connect();
  device.control = false;
  pump->SetInfusionRate(5, 110);
  const Texts texts = device.Take();
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ((Texts(texts.begin(), texts.begin() + 4)),
            (Texts{"0,ST ?", "0,RS = 05.0", "0,CON !", "0,RS = 05.0"}));
  EXPECT_EQ(pump->GetInfusionRate(), 5.0f);
}

TEST_F(AlarisPumpTest, VolumeIsReadAndANoAnswerIsNoLoss) {
  Connect();
  device.volume = 2.5;
  EXPECT_EQ(pump->ReadVolumeInfused(110), 2.5);
  device.silent = true;
  EXPECT_EQ(pump->ReadVolumeInfused(120), 2.5);
  EXPECT_EQ(Status(), SerialError::kNoResponse);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk);
  EXPECT_TRUE(session.ErrorText().empty());

  device.silent = false;
  device.volume = 1.0;  // the pump's total went back
  session.QueueButton1(PromptId::kVolumeInfusedLost);
  EXPECT_EQ(pump->ReadVolumeInfused(130), 1.0);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kVolumeDataLost);
}

TEST_F(AlarisPumpTest, SilentPumpShowsInTheStatusAndIsSupervisedAgainWhenItAnswers) {
  Connect();
  pump->SetInfusionRate(5, 110);
  device.Take();

  device.silent = true;
  session.Clock().Advance(CAlarisPump::kSuperviseInterval_ms);
  std::uint32_t start = Tick();
  pump->KeepPumping(112);
  EXPECT_EQ(device.Take(), Texts(3, "0,ST ?"));
  EXPECT_EQ(Tick() - start, 3 * CAlarisPump::kReplyTimeout_ms);
  EXPECT_EQ(Status(), SerialError::kNoResponse);

  pump->KeepPumping(118);
  EXPECT_TRUE(device.Take().empty());
  session.Clock().Advance(CAlarisPump::kSuperviseInterval_ms);
  start = Tick();
  pump->KeepPumping(120);
  EXPECT_EQ(device.Take(), Texts(1, "0,ST ?"));
  EXPECT_EQ(Tick() - start, CAlarisPump::kReplyTimeout_ms);

  // It answers again, having stopped meanwhile: the rate is written anew.
  device.silent = false;
  device.infusing = false;
  session.Clock().Advance(CAlarisPump::kSuperviseInterval_ms);
  pump->KeepPumping(124);
  EXPECT_TRUE(device.infusing);
  EXPECT_EQ(Status(), SerialError::kOk);
}

TEST_F(AlarisPumpTest, DamagedRepliesAreChecksumErrorsAndNoiseIsSkipped) {
  Connect();
  device.volume = 3;
  device.noise = std::string("\x7E\x7E\x01garbage", 10);
  EXPECT_EQ(pump->ReadVolumeInfused(110), 3.0);
  EXPECT_EQ(Status(), SerialError::kOk);

  device.noise.clear();
  device.badCrc = true;
  device.volume = 4;
  device.Take();
  EXPECT_EQ(pump->ReadVolumeInfused(120), 3.0);
  EXPECT_EQ(Status(), SerialError::kChecksumError);
  EXPECT_EQ(device.Take(), Texts(3, "0,VI ?"));

  device.badCrc = false;
  EXPECT_EQ(pump->ReadVolumeInfused(130), 4.0);
  EXPECT_EQ(Status(), SerialError::kOk);
}

TEST_F(AlarisPumpTest, PauseReleasesControlAndResumeTakesItBack) {
  Connect();
  pump->SetInfusionRate(5, 110);
  device.volume = 2;
  device.Take();
  pump->PausePump(1, 120);
  EXPECT_EQ(Status(), PumpStatus::kPaused);
  EXPECT_FALSE(device.infusing);
  EXPECT_FALSE(device.control);
  const Texts texts = device.Take();
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ((Texts(texts.end() - 4, texts.end())),
            (Texts{"0,CON !", "0,VC !", "0,ST ?", "0,MON !"}));
  EXPECT_EQ(pump->GetVolumeInfused(120), 2.0);

  pump->PausePump(0, 130);
  EXPECT_EQ(device.Take(), Texts{"0,CON !"});
  EXPECT_EQ(Status(), PumpStatus::kOk);
}

TEST_F(AlarisPumpTest, DestructionStopsAndReleasesAndGivesUpOnASilentPump) {
  Connect();
  pump->SetInfusionRate(5, 110);
  device.Take();
  pump.reset();
  EXPECT_EQ(device.Take(), (Texts{"0,ST ?", "0,SS !", "0,ST ?", "0,MON !"}));
  EXPECT_FALSE(device.infusing);

  Connect();
  pump->SetInfusionRate(5, 110);
  device.Take();
  device.silent = true;
  const std::uint32_t start = Tick();
  pump.reset();
  EXPECT_EQ(device.Take(), Texts(CSerialPumpDriver::kShutdownStopAttempts, "0,ST ?"));
  EXPECT_EQ(Tick() - start,
            CSerialPumpDriver::kShutdownStopAttempts * CAlarisPump::kReplyTimeout_ms);
}

TEST_F(AlarisPumpTest, SilentPumpIsReportedMissingAfterFiveSearches) {
  Make();
  device.silent = true;
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  session.QueueButton1(PromptId::kPutNewSyringe);
  session.QueueButton1(PromptId::kPumpNotFound);
  EXPECT_EQ(pump->ConnectPump(session, model), CPumpDriver::kNotFound);
  EXPECT_EQ(device.Take(), Texts(15, "0,ST ?"));
  EXPECT_EQ(session.Prompts().back().text, "Pump not found... Please check connection and re-try");
}

TEST_F(AlarisPumpTest, RandomRepliesNeverGiveAnUnsafeRate) {
  Connect();
  std::mt19937 random(815);
  const std::vector<std::string> words = {
      "0,ST = INFUSING", "0,ST = ON HOLD", "0,SS ! ACK",   "NAK",
      "0,RT = 99999ml",  "0,RT = -4ml",    "0,VI = 1e9ml", "0,ST = ALARM"};
  for (int round = 0; round < 100; ++round) {
    for (int i = 0; i < 16; ++i) {
      std::string reply;
      if (random() % 3 == 0) {
        const int length = static_cast<int>(random() % 20);
        for (int k = 0; k < length; ++k) {
          reply.push_back(static_cast<char>(random() % 256));
        }
      } else {
        reply = alaris::BuildFrame(1, words[random() % words.size()]);
      }
      device.randomReplies.push_back(reply);
    }
    pump->SetInfusionRate(static_cast<double>(random() % 2000) - 200, round);
    const float rate = pump->GetInfusionRate();
    ASSERT_TRUE(std::isfinite(rate));
    ASSERT_GE(rate, 0.0f);
    ASSERT_LE(rate, pump->GetMaxRate());
    ASSERT_TRUE(std::isfinite(pump->ReadVolumeInfused(round)));
    device.randomReplies.clear();
  }
}

// The pump falls silent for 20 s in the middle of an infusion at 60 ml/h and goes on infusing;
// the control loop runs on the session's clock as the session's control thread does.
TEST_F(AlarisPumpTest, ASilentPumpNeverHoldsUpTheControlLoop) {
  Connect();
  platform::LockstepParticipation control{&session.Clock(), "control"};
  const std::int32_t start = session.GetRelativeTime();
  const pump_drill::Report report =
      pump_drill::RunControlLoop(*pump, session, 60, 10, 60.0, [&](std::int32_t second) {
        if (device.infusing) {
          device.volume += device.rate / 3600.0;
        }
        device.silent = second >= start + 20 && second < start + 40;
        if (second == start + 40) {
          device.Take();
        }
      });
  EXPECT_EQ(report.stepSeconds, pump_drill::EverySecond(start, start + 59));
  // The step's reading at the silence's first second, the next step's, and a call that met the
  // line in one of its supervisions (one try of 2 s per exchange, every 2 s).
  EXPECT_EQ(report.slowCalls,
            (std::vector<pump_drill::SlowCall>{{20000, 150}, {30000, 150}, {38000, 150}}));
  // "No response" once the first try has timed out (2 s), until the pump answers again.
  EXPECT_EQ(report.FirstSecondWithStatus(SerialError::kNoResponse, start), start + 22);
  EXPECT_EQ(report.FirstSecondWithStatus(0, start + 22), start + 41);
  // The readings are what the pump reported; what it delivered while silent comes with the
  // first reading after it.
  const std::vector<std::pair<std::int32_t, double>> readings = {
      {start, 0.0},        {start + 10, 0.167}, {start + 20, 0.167},
      {start + 30, 0.167}, {start + 40, 0.667}, {start + 50, 0.833}};
  ASSERT_EQ(report.readings.size(), readings.size());
  for (const auto& [second, volume] : readings) {
    EXPECT_NEAR(report.readings.at(second), volume, 1e-9) << second;
  }
  EXPECT_NEAR(pump->ReadVolumeInfused(session.GetRelativeTime()), 0.983, 1e-9);
  // Supervised again: the running rate is compared every two seconds.
  const Texts after = device.Take();
  EXPECT_EQ(std::count(after.begin(), after.end(), "0,RT ?"), 11);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
  EXPECT_TRUE(device.infusing);
}

}  // namespace
