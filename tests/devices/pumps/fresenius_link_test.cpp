#include "devices/pumps/fresenius_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devices/pumps/fresenius_fake_base.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"

namespace {

using fresenius_testing::FakeFreseniusBase;
using fresenius_testing::WaitUntil;
using testing_support::FakeSession;

const std::string kStx = "\x02";
const std::string kEtx = "\x03";
const std::string kAck = "\x06";
const std::string kDc4 = "\x14";
const std::string kNakSpace = "\x15 ";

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
  FreseniusLinkTest() : base(lines.Line(1)) {}
  // Pumps leave their link before it goes.
  ~FreseniusLinkTest() override {
    base.SetSilent(false);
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

  void Settle() { fresenius_testing::SettleLink(*link); }
  void Advance(std::uint32_t ms) {
    session.Clock().Advance(ms);
    Settle();
  }
  void Connect(TestClient& pump, int address = 1) {
    ASSERT_EQ(link->RegisterPump(address, &pump), CFreseniusLink::kOk);
    ASSERT_TRUE(WaitUntil([&] { return link->GetLinkState() == LinkState::kConnected; }));
  }
  std::int16_t Status(std::string& text) { return link->GetStatus(text); }

  platform::FakeSerialLineProvider lines;
  FakeFreseniusBase base;
  FakeSession session;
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
  Advance(60000);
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
  Connect(client);
  const std::vector<std::string> writes = lines.Line(1).Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0], "\x02\x30\x44\x43\x3B\x32\x44\x42\x03");  // STX "0DC;2DB" ETX
  EXPECT_EQ(writes[1], kAck);                                    // for the base's "C" reply
  EXPECT_EQ(link->GetBaseIdentity(), "0123456789ABCDEF");
  EXPECT_TRUE(link->IsConnectedToBase());
  std::string text;
  EXPECT_EQ(Status(text), 0);
  EXPECT_EQ(text, Padded("Connected to base"));
  EXPECT_FALSE(client.baseChanged.IsSet());

  const int answered = base.CountControl(kDc4);
  base.Poll();
  EXPECT_TRUE(WaitUntil([&] { return base.CountControl(kDc4) == answered + 1; }));
}

TEST_F(FreseniusLinkTest, ReceivedFramesAreAcknowledgedAndGivenToTheirPump) {
  Open();
  Connect(client);
  client.arrived.Reset();
  const int acks = base.CountControl(kAck);

  base.Send(kStx + "1C8B" + kEtx);
  ASSERT_TRUE(WaitUntil([&] { return base.CountControl(kAck) == acks + 1; }));
  EXPECT_TRUE(client.arrived.Wait(0));
  std::string text;
  TestClient other;
  const std::int32_t id = link->TakeMessage(1, &client, text);
  ASSERT_NE(id, 0);
  EXPECT_EQ(text, "C");
  EXPECT_EQ(link->TakeMessage(1, &client, text), 0);  // taken already
  EXPECT_EQ(link->RemoveMessage(id, &other), CFreseniusLink::kSlotTaken);
  EXPECT_EQ(link->RemoveMessage(id, &client), CFreseniusLink::kOk);

  // Any other checksum digits: NAK and a space, nothing stored.
  base.Send(kStx + "1C8C" + kEtx);
  ASSERT_TRUE(WaitUntil([&] { return base.CountControl(kNakSpace) == 1; }));
  Settle();
  EXPECT_EQ(link->TakeMessage(1, &client, text), 0);

  // For an address without a pump: acknowledged and dropped; for the base's own: kept.
  base.SendFrame(2, "C");
  base.SendFrame(0, "X");
  ASSERT_TRUE(WaitUntil([&] { return base.CountControl(kAck) == acks + 3; }));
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
  base.Send(kStx + "1C8C" + kEtx);
  ASSERT_TRUE(WaitUntil([&] { return base.CountControl(kNakSpace) == 1; }));
  std::string text;
  EXPECT_EQ(Status(text), SerialError::kParityError);
  EXPECT_TRUE(link->IsConnectedToBase());  // pumps may still send: the checksums guard them

  const int acks = base.CountControl(kAck);
  base.Send(kStx + "1C8B" + kEtx);
  ASSERT_TRUE(WaitUntil([&] { return base.CountControl(kAck) == acks + 1; }));
  Settle();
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
  base.SetSilent(true);
  const std::size_t before = base.FrameCount();
  const std::int32_t id = link->QueueCommand(1, "LE;r", &client);
  ASSERT_TRUE(WaitUntil([&] { return base.FrameCount() == before + 1; }));
  EXPECT_EQ(lines.Line(1).Writes().back(), kStx + "1LE;r90" + kEtx);
  EXPECT_EQ(link->GetCommandState(id), LinkMessageState::kSent);

  Advance(999);
  EXPECT_EQ(base.FrameCount(), before + 1);
  Advance(1);
  EXPECT_EQ(base.FrameCount(), before + 2);
  Advance(1000);
  EXPECT_EQ(base.FrameCount(), before + 3);
  EXPECT_FALSE(link->IsCommandGivenUp(id));
  client.arrived.Reset();
  Advance(1000);
  EXPECT_EQ(link->GetCommandState(id), LinkMessageState::kFailed);
  EXPECT_TRUE(link->IsCommandGivenUp(id));
  EXPECT_TRUE(client.arrived.Wait(0));  // the pump waiting for it is woken
  Advance(1000);
  EXPECT_EQ(base.FrameCount(), before + 3);
  EXPECT_EQ(base.CountFrames(1, "LE;r"), 3);
}

TEST_F(FreseniusLinkTest, ANakedFrameIsRepeatedAtOnce) {
  Open();
  Connect(client);
  base.NakNextFrames(1);
  const std::int32_t id = link->QueueCommand(1, "RV", &client);
  ASSERT_TRUE(WaitUntil([&] { return base.CountFrames(1, "RV") == 2; }));
  ASSERT_TRUE(
      WaitUntil([&] { return link->GetCommandState(id) == LinkMessageState::kAcknowledged; }));

  base.NakNextFrames(3);
  const std::int32_t refused = link->QueueCommand(1, "PO", &client);
  ASSERT_TRUE(WaitUntil([&] { return link->IsCommandGivenUp(refused); }));
  EXPECT_EQ(base.CountFrames(1, "PO"), 3);
}

TEST_F(FreseniusLinkTest, ASilentBaseIsReconnectedWhenItComesBack) {
  Open();
  Connect(client);
  base.SetSilent(true);
  Advance(4999);
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnected);
  Advance(1);
  // No poll for 5 s: connect again.
  ASSERT_TRUE(WaitUntil([&] { return base.CountFrames(0, "DC;2") == 2; }));
  EXPECT_EQ(link->GetLinkState(), LinkState::kConnecting);
  EXPECT_FALSE(link->IsConnectedToBase());
  std::string text;
  EXPECT_EQ(Status(text), LinkState::kConnecting);
  EXPECT_EQ(text, Padded("Trying to connect to base"));
  const int answered = base.CountControl(kDc4);
  base.Poll();  // polls are answered while connecting
  ASSERT_TRUE(WaitUntil([&] { return base.CountControl(kDc4) == answered + 1; }));

  Advance(1000);
  Advance(1000);
  EXPECT_EQ(base.CountFrames(0, "DC;2"), 4);
  base.SetSilent(false);
  Advance(1000);  // the third try is given up; a new attempt goes out and is answered
  ASSERT_TRUE(WaitUntil([&] { return link->GetLinkState() == LinkState::kConnected; }));
  EXPECT_EQ(base.CountFrames(0, "DC;2"), 5);
  EXPECT_FALSE(client.baseChanged.IsSet());
}

TEST_F(FreseniusLinkTest, AnotherBaseIdentityRaisesBaseChanged) {
  Open();
  Connect(client);
  base.SetIdentity("FEDCBA9876543210");
  Advance(5000);
  ASSERT_TRUE(WaitUntil([&] { return link->GetLinkState() == LinkState::kConnected; }));
  EXPECT_EQ(base.CountFrames(0, "DC;2"), 2);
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
  ASSERT_EQ(link->UnregisterPump(1, &client), CFreseniusLink::kOk);
  ASSERT_TRUE(WaitUntil([&] { return link->GetLinkState() == LinkState::kNotConnected; }));
  EXPECT_EQ(lines.Line(1).Writes()[lines.Line(1).Writes().size() - 2], kStx + "0FC46" + kEtx);
  const std::size_t frames = base.FrameCount();
  link.reset();
  EXPECT_EQ(base.FrameCount(), frames);  // nothing more to say at the end
}

TEST_F(FreseniusLinkTest, ABaseRefusingFcDoesNotHoldUpTheEnd) {
  Open();
  Connect(client);
  base.SetRefusingDisconnect(true);
  ASSERT_EQ(link->UnregisterPump(1, &client), CFreseniusLink::kOk);
  ASSERT_TRUE(WaitUntil([&] { return base.CountFrames(0, "FC") >= 2; }));
  link.reset();  // returns without the clock moving
  EXPECT_GE(base.CountFrames(0, "FC"), 2);
}

// However the threads run, the close ends once the disconnection's time is up.
TEST_F(FreseniusLinkTest, ABaseGoneSilentDoesNotHoldUpTheEnd) {
  Open();
  Connect(client);
  base.SetSilent(true);
  ASSERT_EQ(link->UnregisterPump(1, &client), CFreseniusLink::kOk);
  ASSERT_TRUE(WaitUntil([&] { return base.CountFrames(0, "FC") == 1; }));
  std::atomic<bool> ended{false};
  std::thread closer([&] {
    link.reset();
    ended = true;
  });
  EXPECT_TRUE(WaitUntil([&] {
    session.Clock().Advance(10);
    lines.Line(1).WakeWaiter();
    return ended.load();
  }));
  closer.join();
  EXPECT_GE(base.CountFrames(0, "FC"), 1);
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
