#include "devices/pumps/fresenius_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/pumps/fresenius_fake_base.h"
#include "platform/lockstep.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"

namespace {

using fresenius_testing::FakeFreseniusBase;
using testing_support::FakeSession;

const std::string kStx = "\x02";
const std::string kEtx = "\x03";
const std::string kAck = "\x06";
const std::string kDc4 = "\x14";
const std::string kNakSpace = "\x15 ";
using Times = std::vector<std::int64_t>;

class TestClient final : public CFreseniusLinkClient {
 public:
  explicit TestClient(SessionInterface* session = nullptr) : session_(session) {}
  platform::Event& BaseChangedSignal() override { return baseChanged; }
  platform::Event& MessageArrivedSignal() override { return arrived; }
  SessionInterface* TraceSession() const override { return session_; }

  platform::Event baseChanged{false, false};
  platform::Event arrived{false, false};

 private:
  SessionInterface* session_;
};

std::string Padded(std::string text) {
  text.resize(39, ' ');
  return text;
}

class FreseniusLinkTest : public ::testing::Test {
 protected:
  FreseniusLinkTest() : base(lines.Line(1), session.Clock()) {}
  // Pumps leave their link before it goes.
  ~FreseniusLinkTest() override {
    base.SetSilent(false);
    base.SetRefusingDisconnect(false);
    if (link != nullptr) {
      for (int address = 0; address <= fresenius::kHighestAddress; ++address) {
        link->UnregisterPump(address, &client);
      }
    }
    link.reset();
  }

  void Open(int port = 1) {
    link = std::make_unique<CFreseniusLink>(&lines, &session.Ui(), session.Clock(), port,
                                            CFreseniusLink::kBaudRate, platform::kParityEven,
                                            CFreseniusLink::kDataBits, platform::kStopBitsOne, 0);
  }

  void Settle() { fresenius_testing::Settle(session.Clock()); }
  void RunUntil(std::int64_t ms) { fresenius_testing::RunUntil(session.Clock(), ms); }
  std::int64_t Now() { return session.Clock().NowMs(); }
  // Registration connects within the receive thread's passes at the same millisecond.
  void Connect(TestClient& pump, int address = 1) {
    ASSERT_EQ(link->RegisterPump(address, &pump), CFreseniusLink::kOk);
    Settle();
    ASSERT_EQ(link->GetLinkState(), LinkState::kConnected);
  }
  std::int16_t Status(std::string& text) { return link->GetStatus(text); }

  platform::FakeSerialLineProvider lines;
  FakeSession session;
  // The test takes part in the session's time with the link's receive thread.
  platform::LockstepParticipation participation{&session.Clock(), "test"};
  FakeFreseniusBase base;
  TestClient client{&session};
  std::unique_ptr<CFreseniusLink> link;
};

TEST_F(FreseniusLinkTest, OpensSevenBitLineAndStaysQuietWithoutPumps) {
  Open();
  ASSERT_TRUE(link->HasReceiveThread());
  const platform::LineSettings settings = lines.Line(1).LastSettings();
  EXPECT_EQ(settings.baud, 19200);
  EXPECT_EQ(settings.dataBits, 7);
  EXPECT_EQ(settings.parity, platform::kParityEven);
  EXPECT_EQ(settings.stopBits, platform::kStopBitsOne);

  base.Poll();
  RunUntil(60000);
  EXPECT_TRUE(base.Frames().empty());
  EXPECT_EQ(base.CountControl(kDc4), 0);  // no answer to polls while not connected
  std::string text;
  EXPECT_EQ(Status(text), LinkState::kNotConnected);
  EXPECT_EQ(text, Padded("Base not connected"));
}

TEST_F(FreseniusLinkTest, APortThatCannotOpenLeavesNoThread) {
  Open(0);
  EXPECT_FALSE(link->HasReceiveThread());
  std::string text;
  EXPECT_EQ(Status(text), SerialError::kInvalidPort);
  EXPECT_EQ(link->RegisterPump(1, &client), CFreseniusLink::kOk);
  EXPECT_FALSE(link->IsConnectedToBase());
  EXPECT_EQ(link->UnregisterPump(1, &client), CFreseniusLink::kOk);
}

TEST_F(FreseniusLinkTest, RegistrationChecksAddressAndHolder) {
  Open(0);
  TestClient first;
  TestClient second;
  EXPECT_EQ(link->RegisterPump(-1, &first), CFreseniusLink::kAddressBelowRange);
  EXPECT_EQ(link->RegisterPump(8, &first), CFreseniusLink::kAddressAboveRange);
  EXPECT_EQ(link->RegisterPump(3, &first), CFreseniusLink::kOk);
  EXPECT_EQ(link->RegisterPump(3, &second), CFreseniusLink::kSlotTaken);
  EXPECT_EQ(link->GetRegisteredCount(), 1);
  EXPECT_EQ(link->UnregisterPump(3, &second), CFreseniusLink::kSlotTaken);
  EXPECT_EQ(link->QueueCommand(3, "DC", &second), 0);
  EXPECT_EQ(link->QueueCommand(9, "DC", &first), 0);
  const std::int32_t id = link->QueueCommand(3, "DC", &first);
  EXPECT_NE(id, 0);
  EXPECT_EQ(link->GetCommandState(id), LinkMessageState::kQueued);
  EXPECT_EQ(link->RemoveCommand(id, &second), CFreseniusLink::kSlotTaken);
  EXPECT_EQ(link->RemoveCommand(id, &first), CFreseniusLink::kOk);
  EXPECT_EQ(link->RemoveCommand(id, &first), CFreseniusLink::kNoSuchEntry);
  EXPECT_EQ(link->GetCommandState(id), LinkMessageState::kNone);
  EXPECT_EQ(link->UnregisterPump(3, &first), CFreseniusLink::kOk);
  EXPECT_EQ(link->GetRegisteredCount(), 0);
}

TEST_F(FreseniusLinkTest, FirstPumpConnectsTheLinkWithDc2) {
  Open();
  RunUntil(700);
  Connect(client);
  const std::vector<std::string> writes = lines.Line(1).Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], "\x02\x30\x44\x43\x3B\x32\x44\x42\x03");  // STX "0DC;2DB" ETX
  EXPECT_EQ(writes[1], kAck);                                    // for the base's "C" reply
  EXPECT_EQ(writes[2], kDc4);  // the base's poll is answered while connecting
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), Times{700});
  EXPECT_EQ(base.ControlTimes(kAck), Times{700});
  EXPECT_EQ(link->GetBaseIdentity(), "0123456789ABCDEF");
  EXPECT_TRUE(link->IsConnectedToBase());
  std::string text;
  EXPECT_EQ(Status(text), 0);
  EXPECT_EQ(text, Padded("Connected to base"));
  EXPECT_FALSE(client.baseChanged.IsSet());

  RunUntil(2000);
  base.Poll();
  Settle();
  EXPECT_EQ(base.ControlTimes(kDc4), (Times{700, 2000}));
}

TEST_F(FreseniusLinkTest, ReceivedFramesAreAcknowledgedAndGivenToTheirPump) {
  Open();
  Connect(client);
  client.arrived.Reset();

  RunUntil(1000);
  base.Send(kStx + "1C8B" + kEtx);
  Settle();
  EXPECT_EQ(base.ControlTimes(kAck), (Times{0, 1000}));
  EXPECT_TRUE(client.arrived.IsSet());
  std::string text;
  TestClient other;
  const std::int32_t id = link->TakeMessage(1, &client, text);
  ASSERT_NE(id, 0);
  EXPECT_EQ(text, "C");
  EXPECT_EQ(link->TakeMessage(1, &client, text), 0);  // taken already
  EXPECT_EQ(link->RemoveMessage(id, &other), CFreseniusLink::kSlotTaken);
  EXPECT_EQ(link->RemoveMessage(id, &client), CFreseniusLink::kOk);

  // Any other checksum digits: NAK and a space, nothing stored.
  RunUntil(2000);
  base.Send(kStx + "1C8C" + kEtx);
  Settle();
  EXPECT_EQ(base.ControlTimes(kNakSpace), Times{2000});
  EXPECT_EQ(link->TakeMessage(1, &client, text), 0);

  // For an address without a pump: acknowledged and dropped; for the base's own: kept.
  RunUntil(3000);
  base.SendFrame(2, "C");
  base.SendFrame(0, "X");
  Settle();
  EXPECT_EQ(base.ControlTimes(kAck), (Times{0, 1000, 3000, 3000}));
  EXPECT_EQ(link->TakeLinkMessage(2, text), 0);
  ASSERT_NE(link->TakeLinkMessage(0, text), 0);
  EXPECT_EQ(text, "X");
}

TEST_F(FreseniusLinkTest, GarbageOnTheLineCostsNoGoodFrame) {
  Open();
  Connect(client);
  std::mt19937 random(1910);
  std::uniform_int_distribution<int> byte(0, 127);
  std::string junk;
  for (int i = 0; i < 3000; ++i) {
    junk.push_back(static_cast<char>(byte(random)));
  }
  base.Send(junk);
  base.SendFrame(1, "r0003E8");
  Settle();
  std::string text;
  std::string last;
  while (link->TakeMessage(1, &client, text) != 0) {
    last = text;
  }
  EXPECT_EQ(last, "r0003E8");
}

TEST_F(FreseniusLinkTest, LineErrorsShowUntilTheLineCarriesAGoodFrame) {
  Open();
  Connect(client);
  lines.Line(1).InjectLineErrors(platform::kLineErrorParity);
  RunUntil(1000);
  base.Send(kStx + "1C8C" + kEtx);
  Settle();
  EXPECT_EQ(base.ControlTimes(kNakSpace), Times{1000});
  std::string text;
  EXPECT_EQ(Status(text), SerialError::kParityError);
  EXPECT_TRUE(link->IsConnectedToBase());  // pumps may still send: the checksums guard them

  RunUntil(1500);
  EXPECT_EQ(Status(text), SerialError::kParityError);  // still: no good frame yet
  base.Send(kStx + "1C8B" + kEtx);
  Settle();
  EXPECT_EQ(base.ControlTimes(kAck), (Times{0, 1500}));
  EXPECT_EQ(Status(text), 0);
}

TEST_F(FreseniusLinkTest, TheTraceGoesToTheSessionOfThePumpAtAddressZero) {
  Open();
  Connect(client, 0);
  EXPECT_NE(session.ErrorText().find("String received\n"), std::string::npos);
}

TEST_F(FreseniusLinkTest, AnUnacknowledgedCommandIsSentThreeTimesOneSecondApart) {
  Open();
  Connect(client);
  RunUntil(1000);
  base.SetSilent(true);
  const std::int32_t id = link->QueueCommand(1, "LE;r", &client);
  Settle();
  EXPECT_EQ(lines.Line(1).Writes().back(), kStx + "1LE;r90" + kEtx);
  EXPECT_EQ(link->GetCommandState(id), LinkMessageState::kSent);

  RunUntil(1999);
  EXPECT_EQ(base.FrameTimes(1, "LE;r"), Times{1000});
  RunUntil(2000);
  EXPECT_EQ(base.FrameTimes(1, "LE;r"), (Times{1000, 2000}));
  client.arrived.Reset();
  RunUntil(3999);
  EXPECT_EQ(base.FrameTimes(1, "LE;r"), (Times{1000, 2000, 3000}));
  EXPECT_EQ(link->GetCommandState(id), LinkMessageState::kSent);
  EXPECT_FALSE(link->IsCommandGivenUp(id));
  EXPECT_FALSE(client.arrived.IsSet());
  RunUntil(4000);
  EXPECT_EQ(link->GetCommandState(id), LinkMessageState::kFailed);
  EXPECT_TRUE(link->IsCommandGivenUp(id));
  EXPECT_TRUE(client.arrived.IsSet());  // the pump waiting for it is woken
  RunUntil(4999);
  EXPECT_EQ(base.FrameTimes(1, "LE;r"), (Times{1000, 2000, 3000}));
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnected);
}

TEST_F(FreseniusLinkTest, ANakedFrameIsRepeatedAtOnce) {
  Open();
  Connect(client);
  RunUntil(1000);
  base.NakNextFrames(1);
  const std::int32_t id = link->QueueCommand(1, "RV", &client);
  Settle();
  EXPECT_EQ(base.FrameTimes(1, "RV"), (Times{1000, 1000}));
  EXPECT_EQ(link->GetCommandState(id), LinkMessageState::kAcknowledged);

  RunUntil(1500);
  base.NakNextFrames(3);
  const std::int32_t refused = link->QueueCommand(1, "PO", &client);
  Settle();
  EXPECT_TRUE(link->IsCommandGivenUp(refused));
  EXPECT_EQ(base.FrameTimes(1, "PO"), (Times{1500, 1500, 1500}));
}

TEST_F(FreseniusLinkTest, ASilentBaseIsReconnectedWhenItComesBack) {
  Open();
  Connect(client);
  base.SetSilent(true);
  RunUntil(4999);
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnected);
  RunUntil(5000);
  // No poll for 5 s: connect again.
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), (Times{0, 5000}));
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnecting);
  EXPECT_FALSE(link->IsConnectedToBase());
  std::string text;
  EXPECT_EQ(Status(text), LinkState::kConnecting);
  EXPECT_EQ(text, Padded("Trying to connect to base"));
  RunUntil(5300);
  base.Poll();  // polls are answered while connecting
  Settle();
  EXPECT_EQ(base.ControlTimes(kDc4), (Times{0, 5300}));

  RunUntil(7999);
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), (Times{0, 5000, 6000, 7000}));
  base.SetSilent(false);
  RunUntil(8000);  // the third try is given up; a new attempt goes out and is answered
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), (Times{0, 5000, 6000, 7000, 8000}));
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnected);
  EXPECT_FALSE(client.baseChanged.IsSet());
}

// A base that refuses the connection is asked again a second later, not in the same pass.
TEST_F(FreseniusLinkTest, ARefusedConnectionIsTriedAgainAfterAPause) {
  Open();
  RunUntil(400);
  base.NakNextFrames(2);
  ASSERT_EQ(link->RegisterPump(1, &client), CFreseniusLink::kOk);
  RunUntil(2399);
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), (Times{400, 1400}));
  EXPECT_EQ(link->GetLinkState(), LinkState::kNotConnected);
  RunUntil(2400);
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), (Times{400, 1400, 2400}));
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnected);
}

TEST_F(FreseniusLinkTest, AnotherBaseIdentityRaisesBaseChanged) {
  Open();
  Connect(client);
  base.SetIdentity("FEDCBA9876543210");
  RunUntil(5000);  // the base has not polled since the connection
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnected);
  EXPECT_EQ(base.FrameTimes(0, "DC;2"), (Times{0, 5000}));
  EXPECT_TRUE(client.baseChanged.IsSet());
  EXPECT_EQ(link->GetBaseIdentity(), "FEDCBA9876543210");
}

TEST_F(FreseniusLinkTest, ConnectionRepliesOfOtherLengthsStoreNoIdentity) {
  for (const std::string tail : {"", ";0123456789ABCDEF0", ";0123456789ABCDEF000"}) {
    base.SetConnectReplyTail(tail);
    Open();
    Connect(client);
    EXPECT_EQ(link->GetBaseIdentity(), "") << tail;
    EXPECT_EQ(link->UnregisterPump(1, &client), CFreseniusLink::kOk);
    link.reset();
  }
}

TEST_F(FreseniusLinkTest, TheLastPumpLeavingDisconnectsWithFc) {
  Open();
  Connect(client);
  RunUntil(2000);
  ASSERT_EQ(link->UnregisterPump(1, &client), CFreseniusLink::kOk);
  Settle();
  EXPECT_EQ(link->GetLinkState(), LinkState::kNotConnected);
  EXPECT_EQ(base.FrameTimes(0, "FC"), Times{2000});
  EXPECT_EQ(lines.Line(1).Writes()[lines.Line(1).Writes().size() - 2], kStx + "0FC46" + kEtx);
  const std::size_t frames = base.FrameCount();
  link.reset();
  EXPECT_EQ(Now(), 2000);
  EXPECT_EQ(base.FrameCount(), frames);  // nothing more to say at the end
}

// Every refusal costs a pause of a second; the close gives up after the second refusal.
TEST_F(FreseniusLinkTest, ABaseRefusingFcDoesNotHoldUpTheEnd) {
  Open();
  Connect(client);
  RunUntil(1000);
  base.SetRefusingDisconnect(true);
  ASSERT_EQ(link->UnregisterPump(1, &client), CFreseniusLink::kOk);
  RunUntil(2500);
  EXPECT_EQ(base.FrameTimes(0, "FC"), (Times{1000, 2000}));
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnected);
  link.reset();
  EXPECT_EQ(Now(), 4000);
  EXPECT_EQ(base.FrameTimes(0, "FC"), (Times{1000, 2000, 3000, 4000}));
}

// The close ends once the disconnection's time is up, however the base keeps quiet.
TEST_F(FreseniusLinkTest, ABaseGoneSilentDoesNotHoldUpTheEnd) {
  Open();
  Connect(client);
  RunUntil(1000);
  base.SetSilent(true);
  ASSERT_EQ(link->UnregisterPump(1, &client), CFreseniusLink::kOk);
  Settle();
  EXPECT_EQ(base.FrameTimes(0, "FC"), Times{1000});
  // The close looks at the link at most 400 times, 10 ms apart, and every pass of the receive
  // thread is a look of its own: it gives up 50 ms before its 4 s are over.
  link.reset();
  EXPECT_EQ(Now(), 4950);
  EXPECT_EQ(base.FrameTimes(0, "FC"), (Times{1000, 2000, 3000, 4000}));
}

TEST_F(FreseniusLinkTest, TheSendQueueIsBounded) {
  Open(0);
  ASSERT_EQ(link->RegisterPump(1, &client), CFreseniusLink::kOk);
  for (std::size_t i = 0; i < CFreseniusLink::kQueueLimit; ++i) {
    ASSERT_NE(link->QueueCommand(1, "DC", &client), 0);
  }
  EXPECT_EQ(link->QueueCommand(1, "DC", &client), 0);
}

}  // namespace
