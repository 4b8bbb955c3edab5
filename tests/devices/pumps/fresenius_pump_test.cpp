#include "devices/pumps/fresenius_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/fresenius_fake_base.h"
#include "devices/pumps/silent_pump_drill.h"
#include "pk/pk_model.h"
#include "platform/lockstep.h"
#include "platform/system_mode.h"
#include "platform/worker_thread.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"

namespace {

using fresenius_testing::FakeFreseniusBase;
using fresenius_testing::FakePump;
using testing_support::FakeSession;
using Commands = std::vector<std::string>;
using Times = std::vector<std::int64_t>;

std::string Padded(std::string text) {
  text.resize(CPumpDriver::kStateTextWidth, ' ');
  return text;
}

class FreseniusPumpTest : public ::testing::Test {
 protected:
  FreseniusPumpTest() : base(lines.Line(1), session.Clock()) {
    session.SetSystemMode(system_mode::kReal | system_mode::kRunning);
    session.SetRelativeTime(100);
    base.AddPump(1);
    link = std::make_unique<CFreseniusLink>(&lines, &session.Ui(), session.Clock(), 1,
                                            CFreseniusLink::kBaudRate, platform::kParityNone,
                                            CFreseniusLink::kDataBits, platform::kStopBitsOne, 0);
    pump = MakePump(1);
  }
  ~FreseniusPumpTest() override {
    base.SetSilent(false);
    pump.reset();
    second.reset();
    link.reset();
  }

  std::unique_ptr<CFreseniusPump> MakePump(int address) {
    return std::make_unique<CFreseniusPump>(&session.Ui(), &session, &model, address, link.get());
  }

  void QueueConnectionAnswers(double syringe_ml = 50) {
    session.QueueButton1(PromptId::kPumpConnectionWarning);
    session.QueueButton1(PromptId::kPutNewSyringe);
    session.QueueButton1(PromptId::kPurgeDialog);
    session.QueueButton2(PromptId::kPurgeQuestion);
    session.QueueValue(syringe_ml, PromptId::kSyringeVolume);
  }
  void Connect(CFreseniusPump& p) {
    QueueConnectionAnswers();
    ASSERT_EQ(p.ConnectPump(session, model), CPumpDriver::kDone);
    TakeCommands(p.GetAddress());
  }

  Commands TakeCommands(int address) {
    Commands commands = base.PumpCommands(address);
    base.Change(address, [](FakePump& p) { p.commands.clear(); });
    return commands;
  }

  void Settle() { fresenius_testing::Settle(session.Clock()); }
  void RunUntil(std::int64_t ms) { fresenius_testing::RunUntil(session.Clock(), ms); }
  std::int64_t Now() { return session.Clock().NowMs(); }

  // Runs `operation` on a thread of its own that takes part in the session's time, while the
  // base polls every kPollPeriod_ms as a base in use does (a pump waiting for replies that never
  // come sends nothing that the base would answer with a poll); returns the session millisecond
  // at which the operation ended.
  static constexpr std::uint32_t kPollPeriod_ms = 100;
  static constexpr int kMostPolls = 1000;
  std::int64_t WhileTimePasses(const std::function<void()>& operation) {
    std::int64_t ended = -1;
    platform::WorkerThread worker(
        [&] {
          operation();
          ended = session.Clock().NowMs();
          return 0;
        },
        platform::ThreadPriority::kNormal, &session.Clock(), "pump operation");
    EXPECT_TRUE(worker.Start());
    for (int poll = 0; poll < kMostPolls && worker.IsRunning(); ++poll) {
      RunUntil(Now() + kPollPeriod_ms);
      base.Poll();
    }
    if (worker.IsRunning()) {
      ADD_FAILURE() << "the operation did not end within " << kMostPolls << " polls";
      session.Stop();
    }
    worker.Join(platform::kInfinite);
    return ended;
  }

  std::int16_t Status(std::string& text) { return pump->GetStatus(text); }

  std::vector<std::string> PromptTexts() const {
    std::vector<std::string> texts;
    for (const auto& prompt : session.Prompts()) {
      texts.push_back(prompt.text);
    }
    return texts;
  }

  platform::FakeSerialLineProvider lines;
  FakeSession session;
  // The test takes part in the session's time with the link's receive thread.
  platform::LockstepParticipation participation{&session.Clock(), "test"};
  FakeFreseniusBase base;
  CPkModel model;
  std::unique_ptr<CFreseniusLink> link;
  std::unique_ptr<CFreseniusPump> pump;
  std::unique_ptr<CFreseniusPump> second;
};

TEST_F(FreseniusPumpTest, BeforeConnectionThePumpIsNotInitialised) {
  std::string text;
  EXPECT_EQ(Status(text), LinkState::kNotConnected);  // the link reports first
  EXPECT_EQ(text, Padded("Base not connected"));
  CFreseniusPump alone(&session.Ui(), &session, &model, 1, nullptr);
  EXPECT_EQ(alone.GetStatus(text), PumpStatus::kNotInitialised);
  EXPECT_EQ(alone.ConnectPump(session, model), CFreseniusPump::kNoLink);
  EXPECT_TRUE(session.Prompts().empty());
}

TEST_F(FreseniusPumpTest, ConnectionTakesRemoteControlProbesTheRateAndAsksTheSyringe) {
  QueueConnectionAnswers();
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);

  EXPECT_EQ(base.PumpCommands(1),
            (Commands{"DC", "DC", "MO;2", "PO", "LE;ceab", "RV", "PO", "LE;ceab", "RV", "LE;ceab",
                      "PO", "PR;2ED6", "PO", "RV"}));
  const std::vector<std::string> writes = lines.Line(1).Writes();
  EXPECT_NE(std::find(writes.begin(), writes.end(),
                      "\x02"
                      "1LE;ceab77"
                      "\x03"),
            writes.end());

  const auto prompts = session.Prompts();
  ASSERT_EQ(prompts.size(), 8u);
  const std::vector<std::pair<std::string, int>> expected = {
      {std::string(CPumpDriver::kConnectionWarning), 1},
      {std::string(CFreseniusPump::kSyringePrompt), 7},
      {"Initialising pump.", 0},
      {"Pump found.", 0},
      {std::string(CFreseniusPump::kPurgeDialogText), 7},
      {std::string(CFreseniusPump::kStatusErrorText), 0},
      {"Do you want to purge the line ?", 8},
      {"Current volume in syringe? (mls)", 14}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(prompts[i].text, expected[i].first) << i;
    EXPECT_EQ(prompts[i].type, expected[i].second) << i;
  }
  EXPECT_EQ(prompts[7].minimum, 0.1);
  EXPECT_EQ(prompts[7].maximum, 95.0);

  std::string text;
  EXPECT_EQ(Status(text), 0);
  EXPECT_EQ(text, Padded("OK"));
  EXPECT_EQ(pump->GetMaxRate(), 1200.0f);
  EXPECT_TRUE(pump->IsRegistered());
  EXPECT_TRUE(base.Pump(1).remote);
  const std::string log = session.ErrorText();
  EXPECT_NE(log.find("\nInternalConnectPump at 100 s"), std::string::npos);
  EXPECT_NE(log.find("\nPurgePump_ at 100 s"), std::string::npos);
}

TEST_F(FreseniusPumpTest, TheHighestRateIsFoundDownTheLadder) {
  struct Case {
    double pumpHighest_ml_h;
    float maxRate;
    Commands probes;
  };
  const std::vector<Case> cases = {
      {1200, 1200, {"PR;2ED6"}},
      {1000, 800, {"PR;2ED6", "PR;2ED6", "PR;1F36"}},
      {500, 400, {"PR;2ED6", "PR;2ED6", "PR;1F36", "PR;1F36", "PR;0F96"}},
      {250, 200, {"PR;2ED6", "PR;2ED6", "PR;1F36", "PR;1F36", "PR;0F96", "PR;0F96", "PR;07C6"}},
      {150,
       100,
       {"PR;2ED6", "PR;2ED6", "PR;1F36", "PR;1F36", "PR;0F96", "PR;0F96", "PR;07C6", "PR;07C6",
        "PR;03DE"}},
      {60,
       50,
       {"PR;2ED6", "PR;2ED6", "PR;1F36", "PR;1F36", "PR;0F96", "PR;0F96", "PR;07C6", "PR;07C6",
        "PR;03DE", "PR;03DE"}},
  };
  for (const Case& c : cases) {
    pump.reset();
    base.Change(1, [&](FakePump& p) {
      p = FakePump{};
      p.present = true;
      p.highestRate_ml_h = c.pumpHighest_ml_h;
    });
    pump = MakePump(1);
    QueueConnectionAnswers();
    ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
    EXPECT_EQ(pump->GetMaxRate(), c.maxRate) << c.pumpHighest_ml_h;
    Commands probes;
    for (const std::string& command : base.PumpCommands(1)) {
      if (command.rfind("PR;", 0) == 0) {
        probes.push_back(command);
      }
    }
    EXPECT_EQ(probes, c.probes) << c.pumpHighest_ml_h;
  }
}

TEST_F(FreseniusPumpTest, APumpThatTakesNoRateCannotInfuse) {
  base.Change(1, [](FakePump& p) { p.refusedPrefix = "PR;"; });
  QueueConnectionAnswers();
  ASSERT_EQ(pump->ConnectPump(session, model), CPumpDriver::kDone);
  EXPECT_EQ(pump->GetMaxRate(), 0.0f);
  const std::vector<std::string> texts = PromptTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Pump error. Please restart PELORAN."),
            texts.end());
  pump->SetInfusionRate(50, 100);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
}

TEST_F(FreseniusPumpTest, RatesAreWrittenOnceAndSupervisedEveryTwoSeconds) {
  Connect(*pump);
  pump->SetInfusionRate(12.5, 100);
  EXPECT_EQ(TakeCommands(1), (Commands{"PR;007D", "LE;ceab"}));
  EXPECT_EQ(base.Pump(1).rate_ml_h, 12.5);
  pump->SetInfusionRate(12.5, 100);
  EXPECT_EQ(TakeCommands(1), (Commands{"LE;dceab"}));  // the same rate is only compared
  pump->SetInfusionRate(1500, 100);
  EXPECT_EQ(pump->GetInfusionRate(), 1200.0f);
  EXPECT_EQ(TakeCommands(1), (Commands{"PR;2EE0", "LE;ceab"}));

  pump->KeepPumping(100);
  RunUntil(1999);
  pump->KeepPumping(101);
  EXPECT_TRUE(TakeCommands(1).empty());
  RunUntil(2000);
  pump->KeepPumping(102);
  EXPECT_EQ(TakeCommands(1), (Commands{"LE;dceab"}));
  EXPECT_EQ(base.FrameTimes(1, "LE;dceab"), (Times{0, 2000}));
  EXPECT_NE(session.ErrorText().find("KeepPumping_\n at 102 s"), std::string::npos);
}

TEST_F(FreseniusPumpTest, ARateStrayingMoreThanOnePercentIsRewritten) {
  Connect(*pump);
  pump->SetInfusionRate(100, 100);
  TakeCommands(1);
  struct Case {
    int reportedTenths;
    Commands commands;
  };
  const std::vector<Case> cases = {
      {1015, {"LE;dceab", "PR;03E8", "LE;ceab"}},
      {1009, {"LE;dceab"}},
      {991, {"LE;dceab"}},
      {989, {"LE;dceab", "PR;03E8", "LE;ceab"}},
  };
  for (const Case& c : cases) {
    base.Change(1, [&](FakePump& p) { p.reportedRateTenths = c.reportedTenths; });
    RunUntil(Now() + 2000);
    pump->KeepPumping(100);
    EXPECT_EQ(TakeCommands(1), c.commands) << c.reportedTenths;
  }
}

TEST_F(FreseniusPumpTest, InformationRepliesTakeThePumpBackBeforeOneRepeat) {
  Connect(*pump);
  base.Change(1, [](FakePump& p) { p.remote = false; });
  pump->SetInfusionRate(20, 100);
  EXPECT_EQ(TakeCommands(1), (Commands{"PR;00C8", "MO;2", "PR;00C8", "LE;ceab"}));
  EXPECT_EQ(base.Pump(1).rate_ml_h, 20);

  base.Change(1, [](FakePump& p) { p.connected = false; });
  pump->SetInfusionRate(30, 100);
  EXPECT_EQ(TakeCommands(1), (Commands{"PR;012C", "DC", "MO;2", "PR;012C", "LE;ceab"}));
  EXPECT_EQ(base.Pump(1).rate_ml_h, 30);
}

TEST_F(FreseniusPumpTest, TheVolumeComesFromThePumpsTotalInMicrolitres) {
  Connect(*pump);
  base.Change(1, [](FakePump& p) { p.volume_ul = 0x3E8; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 1.0);
  EXPECT_EQ(TakeCommands(1), (Commands{"LE;r"}));
  EXPECT_NE(session.ErrorText().find("\nReadVolumeInfused_ at 100 s"), std::string::npos);

  // Replies that say nothing usable leave the total as it was.
  base.Change(1, [](FakePump& p) { p.scripted = {"rXYZ"}; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 1.0);
  base.Change(1, [](FakePump& p) { p.refusedPrefix = "LE;r"; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 1.0);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk);
}

TEST_F(FreseniusPumpTest, ATotalFallingBelowSevenTenthsIsALossOfVolumeData) {
  Connect(*pump);
  pump->SetInfusionRate(60, 100);
  base.Change(1, [](FakePump& p) { p.volume_ul = 10000; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 10.0);
  base.Change(1, [](FakePump& p) { p.volume_ul = 7000; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 10.0);  // not a loss; the highest total is kept
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk);
  base.Change(1, [](FakePump& p) { p.volume_ul = 0; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 10.0);  // a restarted pump is not a loss either
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk);

  session.QueueButton1(PromptId::kVolumeInfusedLost);
  base.Change(1, [](FakePump& p) { p.volume_ul = 6900; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 10.0);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kVolumeDataLost);
  // The three lines every serial pump writes for a loss, between the driver's trace lines.
  EXPECT_NE(session.ErrorText().find("Volume infused data lost at time 100\n"
                                     "Reported volume infused:       6.90000000\n"
                                     "PriorReportedVolumeInfused:      10.00000000\n"),
            std::string::npos);
  EXPECT_EQ(base.Pump(1).rate_ml_h, 0);
  pump->SetInfusionRate(60, 100);
  EXPECT_EQ(pump->GetInfusionRate(), 0.0f);
}

TEST_F(FreseniusPumpTest, AlarmsAndErrorsStopTheInfusionPreAlarmsDoNot) {
  Connect(*pump);
  struct Case {
    int statusBits;
    int alarm;
    int preAlarm;
    std::int16_t error;
    bool stops;
  };
  const std::vector<Case> cases = {
      {0x02, 0x0100, 0x00, PumpError::kSyringeEmpty, true},
      {0x04, 0x0040, 0x00, PumpError::kLineOccluded, true},
      {0x08, 0x0100, 0x01, PumpError::kCheckError, true},
      {0x01, 0x0000, 0x04, PumpError::kLowBattery, false},
      {0x01, 0x0000, 0x02, PumpError::kSyringeNearlyEmpty, false},
  };
  for (const Case& c : cases) {
    // Once the alarm is cleared on the pump, the next step reads that and the one after runs.
    base.Change(1, [](FakePump& p) { p.statusBits = 0; });
    pump->SetInfusionRate(50, 100);
    pump->SetInfusionRate(50, 100);
    ASSERT_EQ(base.Pump(1).rate_ml_h, 50);
    base.Change(1, [&](FakePump& p) {
      p.statusBits = c.statusBits;
      p.alarm = c.alarm;
      p.preAlarm = c.preAlarm;
    });
    RunUntil(Now() + 2000);
    pump->KeepPumping(100);
    std::string text;
    EXPECT_EQ(Status(text), c.error) << c.statusBits;
    EXPECT_EQ(text, CPumpDriver::StateText(c.error));
    EXPECT_EQ(base.Pump(1).rate_ml_h, c.stops ? 0 : 50) << c.statusBits;
    EXPECT_EQ(pump->GetInfusionRate(), c.stops ? 0.0f : 50.0f) << c.statusBits;
    // The infusion step holds a stopped pump at 0.
    pump->SetInfusionRate(50, 100);
    EXPECT_EQ(base.Pump(1).rate_ml_h, c.stops ? 0 : 50) << c.statusBits;
  }
}

TEST_F(FreseniusPumpTest, APauseHandsThePumpToItsKeypadAndTheResumeTakesItBack) {
  Connect(*pump);
  pump->SetInfusionRate(50, 100);
  base.Change(1, [](FakePump& p) { p.volume_ul = 2000; });
  TakeCommands(1);

  EXPECT_EQ(pump->PausePump(1, 100), 0);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kPaused);
  EXPECT_EQ(TakeCommands(1), (Commands{"PO", "LE;ceab", "MO;1", "MO;2", "LE;dceab", "MO;1", "MO;2",
                                       "LE;r", "RV", "LE;ceab", "MO;1", "FC"}));
  EXPECT_FALSE(base.Pump(1).remote);
  EXPECT_FALSE(base.Pump(1).connected);
  EXPECT_EQ(pump->GetVolumeInfused(100), 2.0);

  EXPECT_EQ(pump->PausePump(0, 100), 0);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk);
  EXPECT_EQ(TakeCommands(1), (Commands{"DC", "MO;2"}));
  base.Change(1, [](FakePump& p) { p.volume_ul = 500; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 2.5);
  pump->SetInfusionRate(50, 100);
  EXPECT_EQ(base.Pump(1).rate_ml_h, 50);
}

TEST_F(FreseniusPumpTest, AnAddressTakenOnTheBaseIsRefusedWithoutAPrompt) {
  Connect(*pump);
  const std::size_t prompts = session.Prompts().size();
  second = MakePump(1);
  EXPECT_EQ(second->ConnectPump(session, model), CFreseniusPump::kNoLink);
  EXPECT_EQ(session.Prompts().size(), prompts);
  EXPECT_FALSE(second->IsRegistered());
}

TEST_F(FreseniusPumpTest, TwoPumpsShareOneBase) {
  base.AddPump(2);
  second = MakePump(2);
  Connect(*pump);
  Connect(*second);
  pump->SetInfusionRate(50, 100);
  second->SetInfusionRate(10, 100);
  EXPECT_EQ(TakeCommands(1), (Commands{"PR;01F4", "LE;ceab"}));
  EXPECT_EQ(TakeCommands(2), (Commands{"PR;0064", "LE;ceab"}));
  EXPECT_EQ(base.CountFrames(0, "DC;2"), 1);

  second.reset();
  EXPECT_EQ(TakeCommands(2), (Commands{"LE;ceab", "PO", "LE;ceab", "MO;1", "FC"}));
  EXPECT_TRUE(TakeCommands(1).empty());
  Settle();
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnected);
  EXPECT_EQ(base.Pump(1).rate_ml_h, 50);

  RunUntil(1000);
  pump.reset();
  Settle();
  EXPECT_EQ(link->GetLinkState(), LinkState::kNotConnected);
  EXPECT_EQ(base.FrameTimes(0, "FC"), Times{1000});
}

TEST_F(FreseniusPumpTest, DestructionStopsTheInfusionAndReleasesThePump) {
  Connect(*pump);
  pump->SetInfusionRate(50, 100);
  TakeCommands(1);
  pump.reset();
  EXPECT_EQ(TakeCommands(1), (Commands{"LE;ceab", "PO", "LE;ceab", "MO;1", "FC"}));
  EXPECT_EQ(base.Pump(1).rate_ml_h, 0);
  EXPECT_FALSE(base.Pump(1).connected);
}

TEST_F(FreseniusPumpTest, APumpThatNoLongerAnswersDoesNotHoldUpTheEnd) {
  Connect(*pump);
  pump->SetInfusionRate(50, 100);
  TakeCommands(1);
  base.Change(1, [](FakePump& p) { p.silent = true; });
  RunUntil(1000);
  const std::int64_t ended = WhileTimePasses([&] { pump.reset(); });
  // One status read and one stop, each waited for as long as a reply may take: a pump that
  // answers neither is not asked again.
  EXPECT_EQ(TakeCommands(1), (Commands{"LE;ceab", "PO"}));
  EXPECT_EQ(base.FrameTimes(1, "LE;ceab").back(), 1000);
  EXPECT_EQ(base.FrameTimes(1, "PO").back(), 1000 + CFreseniusPump::kReplyTimeout_ms);
  EXPECT_EQ(ended, 1000 + 2 * CFreseniusPump::kReplyTimeout_ms);
}

TEST_F(FreseniusPumpTest, APumpNotOnTheBaseIsSearchedFiveTimes) {
  second = MakePump(3);
  session.QueueButton1(PromptId::kPumpConnectionWarning);
  session.QueueButton1(PromptId::kPutNewSyringe);
  session.QueueButton1(PromptId::kPumpNotFound);
  int result = 0;
  const std::int64_t ended = WhileTimePasses([&] { result = second->ConnectPump(session, model); });
  EXPECT_EQ(result, CPumpDriver::kNotFound);
  // Each search waits as long as a reply may take, then 2.5 s before the next.
  EXPECT_EQ(base.FrameTimes(3, "DC"), (Times{0, 8500, 17000, 25500, 34000}));
  EXPECT_EQ(ended, 40000);
  std::vector<std::string> expected = {std::string(CPumpDriver::kConnectionWarning),
                                       std::string(CFreseniusPump::kSyringePrompt),
                                       "Initialising pump."};
  for (const std::string_view text : CFreseniusPump::kSearchTexts) {
    expected.emplace_back(text);
  }
  expected.emplace_back(CFreseniusPump::kNotFoundText);
  EXPECT_EQ(PromptTexts(), expected);
  EXPECT_EQ(second->GetPumpStatus(), PumpStatus::kNotInitialised);
  second.reset();
  EXPECT_TRUE(base.PumpCommands(3).empty());
}

TEST_F(FreseniusPumpTest, ABaseThatStopsAnsweringShowsAndThePumpIsStoppedWhenItIsBack) {
  Connect(*pump);
  pump->SetInfusionRate(50, 100);
  base.Change(1, [](FakePump& p) { p.volume_ul = 3000; });
  EXPECT_EQ(pump->ReadVolumeInfused(100), 3.0);
  TakeCommands(1);

  base.SetSilent(true);
  RunUntil(5000);  // the base's last poll came with the last reply
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), (Times{0, 5000}));
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnecting);
  std::string text;
  EXPECT_EQ(Status(text), LinkState::kConnecting);
  EXPECT_EQ(text, Padded("Trying to connect to base"));
  // Nothing can be sent: every exchange fails at once, the session goes on.
  EXPECT_EQ(pump->ReadVolumeInfused(105), 3.0);
  pump->SetInfusionRate(0, 105);
  EXPECT_TRUE(TakeCommands(1).empty());

  base.SetSilent(false);
  RunUntil(6000);  // the connection is tried again and answered
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), (Times{0, 5000, 6000}));
  EXPECT_TRUE(link->IsConnectedToBase());
  EXPECT_EQ(Status(text), 0);
  RunUntil(8000);
  pump->KeepPumping(108);
  // The pump still runs at 50 ml/h: the stop goes out as soon as it can.
  EXPECT_EQ(TakeCommands(1), (Commands{"LE;dceab", "PO", "LE;ceab", "MO;1", "MO;2"}));
  EXPECT_EQ(base.Pump(1).rate_ml_h, 0);
}

TEST_F(FreseniusPumpTest, ASyringeChangeRunsThePurgeDialogsAgain) {
  Connect(*pump);
  pump->SetInfusionRate(50, 100);
  base.Change(1, [](FakePump& p) { p.volume_ul = 4000; });
  TakeCommands(1);
  session.QueueButton1(PromptId::kPurgeDialog);
  session.QueueButton1(PromptId::kPurgeQuestion);
  session.QueueButton1(PromptId::kPurging, 500);
  session.QueueValue(20, PromptId::kSyringeVolume);
  EXPECT_EQ(pump->ChangeSyringe(), CPumpDriver::kDone);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kOk);
  EXPECT_EQ(pump->GetVolumeInfused(100), 4.0);  // what was infused before the change
  EXPECT_EQ(base.Pump(1).rate_ml_h, 0);
  const Commands commands = TakeCommands(1);
  // The line was purged at 200 ml/h.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "PR;07D0"), commands.end());
  EXPECT_EQ(commands.back(), "RV");
}

}  // namespace

namespace {

int CountOf(const Commands& commands, std::string_view command) {
  return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

// The connection runs on a thread that takes part in the session's time while the test plays
// the user who clears the pump or closes the session.
std::unique_ptr<platform::WorkerThread> StartConnectingOn(FakeSession& session,
                                                          CFreseniusPump& pump, CPkModel& model,
                                                          int& result) {
  auto thread = std::make_unique<platform::WorkerThread>(
      [&] {
        result = pump.ConnectPump(session, model);
        return 0;
      },
      platform::ThreadPriority::kNormal, &session.Clock(), "connection");
  EXPECT_TRUE(thread->Start());
  return thread;
}

TEST_F(FreseniusPumpTest, ClosingTheSessionInADialogAbortsTheConnection) {
  session.QueueClose(PromptId::kPumpConnectionWarning);
  EXPECT_EQ(pump->ConnectPump(session, model), CPumpDriver::kAborted);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kNotInitialised);
  EXPECT_TRUE(base.PumpCommands(1).empty());
  pump.reset();  // leaves the base without stopping a pump it never took over
  EXPECT_TRUE(base.PumpCommands(1).empty());
  EXPECT_EQ(link->GetRegisteredCount(), 0);
}

// The purge goes on only once the user has cleared the pump's error; the pump is asked once a
// second until then.
TEST_F(FreseniusPumpTest, ThePurgeWaitsUntilThePumpsErrorIsCleared) {
  base.Change(1, [](FakePump& p) { p.statusBits = fresenius::kStatusError; });
  QueueConnectionAnswers();
  int result = 0;
  const auto connecting = StartConnectingOn(session, *pump, model, result);
  RunUntil(4500);
  EXPECT_EQ(base.FrameTimes(1, "LE;ceab"), (Times{0, 0, 0, 1000, 2000, 3000, 4000}));
  EXPECT_EQ(pump->GetPumpError(), PumpError::kCheckError);
  EXPECT_EQ(CountOf(base.PumpCommands(1), "PR;2ED6"), 0);  // no probe while the error stands
  base.Change(1, [](FakePump& p) { p.statusBits = 0; });
  connecting->Join(platform::kInfinite);
  EXPECT_EQ(base.FrameTimes(1, "PR;2ED6"), Times{5000});
  EXPECT_EQ(result, CPumpDriver::kDone);
  EXPECT_EQ(pump->GetPumpError(), PumpError::kNone);
  EXPECT_EQ(pump->GetMaxRate(), 1200.0f);
}

TEST_F(FreseniusPumpTest, ClosingTheSessionWhileThePumpIsInErrorAbortsThePurge) {
  base.Change(1, [](FakePump& p) { p.statusBits = fresenius::kStatusError; });
  QueueConnectionAnswers();
  int result = 0;
  const auto connecting = StartConnectingOn(session, *pump, model, result);
  RunUntil(2500);
  session.Stop();
  connecting->Join(platform::kInfinite);
  // The stop is seen after the next look at the pump.
  EXPECT_EQ(base.FrameTimes(1, "LE;ceab").back(), 3000);
  EXPECT_EQ(Now(), 3000);
  EXPECT_EQ(result, CPumpDriver::kAborted);
  EXPECT_EQ(pump->GetPumpStatus(), PumpStatus::kPurgeDialogs);
  TakeCommands(1);
  pump.reset();  // a pump taken over is released at the end
  EXPECT_EQ(TakeCommands(1), (Commands{"LE;ceab", "MO;1", "FC"}));
}

// The pump falls silent for 20 s in the middle of an infusion at 60 ml/h (the base still
// acknowledges its frames and goes on infusing); the control loop runs on the session's clock as
// the session's control thread does.
TEST_F(FreseniusPumpTest, ASilentPumpNeverHoldsUpTheControlLoop) {
  Connect(*pump);
  const std::int32_t start = session.GetRelativeTime();
  const pump_drill::Report report =
      pump_drill::RunControlLoop(*pump, session, 60, 10, 60.0, [&](std::int32_t second) {
        base.Change(1, [&](FakePump& p) {
          p.volume_ul += static_cast<long>(std::lround(p.rate_ml_h * 1000.0 / 3600.0));
          p.silent = second >= start + 20 && second < start + 40;
          if (second == start + 40) {
            p.commands.clear();
          }
        });
      });
  EXPECT_EQ(report.stepSeconds, pump_drill::EverySecond(start, start + 59));
  // Only the step's reading at the silence's first second waits; every command of the silence
  // waits 6 s for its reply, and the line stays behind until the pump answers again.
  EXPECT_EQ(report.slowCalls, (std::vector<pump_drill::SlowCall>{{20000, 150}}));
  // "No response" once the first command has waited 6 s in vain, until a reply comes again.
  EXPECT_EQ(report.FirstSecondWithStatus(SerialError::kNoResponse, start), start + 27);
  EXPECT_EQ(report.FirstSecondWithStatus(0, start + 27), start + 45);
  // The readings are what the pump reported; what it delivered while silent comes with the
  // first reading after it (the one of the silence's last step came only after it).
  const std::vector<std::pair<std::int32_t, double>> readings = {
      {start, 0.0},       {start + 10, 0.17}, {start + 20, 0.17},
      {start + 30, 0.17}, {start + 40, 0.17}, {start + 50, 0.85}};
  ASSERT_EQ(report.readings.size(), readings.size());
  for (const auto& [second, volume] : readings) {
    EXPECT_NEAR(report.readings.at(second), volume, 1e-9) << second;
  }
  EXPECT_NEAR(pump->ReadVolumeInfused(session.GetRelativeTime()), 1.003, 1e-9);
  // Supervised again: the running rate is compared every two seconds.
  const Commands after = TakeCommands(1);
  EXPECT_EQ(std::count(after.begin(), after.end(), "LE;dceab"), 9);
  EXPECT_EQ(pump->GetInfusionRate(), 60.0f);
  std::string text;
  EXPECT_EQ(Status(text), 0);
}

}  // namespace
