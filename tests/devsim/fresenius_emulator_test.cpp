// The Fresenius base-station emulator: the link (polls, ACK and NAK, repeated answers) and the
// pumps behind it, read back with the project's own link decoder and reply parsers.
#include "devsim/fresenius_emulator.h"

#include <gtest/gtest.h>

#include "devices/pumps/fresenius_protocol.h"
#include "devsim/emulator_test_support.h"

namespace {

using devsim_test::SetupWith;
using Kind = fresenius::LinkDecoder::Kind;

struct Heard {
  int polls = 0;
  int acks = 0;
  std::vector<std::uint8_t> naks;
  std::vector<fresenius::LinkFrame> frames;
  int badFrames = 0;
};

Heard Decode(const std::string& bytes) {
  fresenius::LinkDecoder decoder;
  Heard heard;
  for (const char c : bytes) {
    const fresenius::LinkDecoder::Event event = decoder.Feed(static_cast<std::uint8_t>(c));
    switch (event.kind) {
      case Kind::kPoll:
        ++heard.polls;
        break;
      case Kind::kAck:
        ++heard.acks;
        break;
      case Kind::kNak:
        heard.naks.push_back(event.reason);
        break;
      case Kind::kFrame:
        heard.frames.push_back(event.frame);
        break;
      case Kind::kBadFrame:
        ++heard.badFrames;
        break;
      case Kind::kNothing:
        break;
    }
  }
  return heard;
}

// Sends `text` to `address`, acknowledges the answer and returns its text.
std::string Ask(devsim::CFreseniusEmulator& base, int address, std::string_view text,
                std::int64_t now_ms) {
  const Heard heard =
      Decode(devsim_test::Exchange(base, fresenius::BuildLinkFrame(address, text), now_ms));
  base.Receive(std::vector<std::uint8_t>{static_cast<std::uint8_t>(fresenius::kAck)}, now_ms);
  EXPECT_EQ(heard.acks, 1) << text;
  EXPECT_EQ(heard.frames.size(), 1u) << text;
  if (heard.frames.size() != 1) {
    return {};
  }
  EXPECT_EQ(heard.frames[0].address, address);
  return heard.frames[0].text;
}

TEST(FreseniusEmulator, ConnectsAndPollsAndPumpsAnswerAsTheDriverReadsThem) {
  devsim::CFreseniusEmulator base(SetupWith({}));
  // STX "0DC;2DB" ETX, written out from the frame layout.
  const Heard connected = Decode(devsim_test::Exchange(base,
                                                       "\x02"
                                                       "0DC;2DB\x03",
                                                       0));
  EXPECT_EQ(connected.polls, 1);
  EXPECT_EQ(connected.acks, 1);
  ASSERT_EQ(connected.frames.size(), 1u);
  EXPECT_EQ(connected.frames[0].text, "C1FRESENIUS BASE A00");
  base.Receive(std::vector<std::uint8_t>{static_cast<std::uint8_t>(fresenius::kAck)}, 0);

  EXPECT_EQ(Ask(base, 1, "PR;03E8", 0), "I;1E");
  EXPECT_EQ(Ask(base, 1, "DC", 0), "C");
  EXPECT_EQ(Ask(base, 1, "PR;03E8", 0), "I;02");
  EXPECT_EQ(Ask(base, 1, "MO;2", 0), "C");
  EXPECT_EQ(Ask(base, 1, "PR;FFFF", 0), "I;08");
  EXPECT_EQ(Ask(base, 1, "PR;03E8", 0), "C");
  EXPECT_EQ(Ask(base, 1, "LE;dceab", 0), "d03E8c50;00a0000b00");
  devsim_test::RunFor(base, 0, 36000);
  // 100 ml/h for 36 s: 1 ml, 1000 microlitres.
  const std::string total = Ask(base, 1, "LE;r", 36000);
  EXPECT_EQ(total, "r0003E8");
  const std::string status = Ask(base, 1, "LE;ceab", 36000);
  EXPECT_EQ(status, "c50;00a0000b00");
  EXPECT_EQ(Ask(base, 1, "PO", 36000), "C");
  EXPECT_EQ(Ask(base, 1, "RV", 36000), "C");
  EXPECT_EQ(Ask(base, 1, "LE;r", 36000), "r000000");
  EXPECT_NEAR(base.PumpAt(1).delivered_ml, 1.0, 1e-9);
  EXPECT_EQ(Ask(base, 2, "LE;r", 36000), "I;1E");
}

TEST(FreseniusEmulator, TheLinkRefusesBadFramesAndRepeatsUnacknowledgedAnswers) {
  devsim::CFreseniusEmulator base(SetupWith({}));
  const Heard refused = Decode(devsim_test::Exchange(base,
                                                     "\x02"
                                                     "1LE;ceab78\x03",
                                                     0));
  EXPECT_EQ(refused.naks, std::vector<std::uint8_t>{' '});
  EXPECT_TRUE(refused.frames.empty());

  // STX "1LE;ceab77" ETX, never acknowledged: the answer goes out three times, a second apart.
  base.Receive(devsim_test::Bytes("\x02"
                                  "1LE;ceab77\x03"),
               1000);
  const Heard repeated = Decode(devsim_test::AsText(devsim_test::RunFor(base, 1000, 6000)));
  ASSERT_EQ(repeated.frames.size(), 3u);
  EXPECT_EQ(repeated.frames[0].text, "I;1E");
  EXPECT_EQ(repeated.polls, 5);
}

TEST(FreseniusEmulator, KeypadStatesAsStatusFields) {
  struct Case {
    std::string fault;
    std::string status;
  };
  const Case cases[] = {
      {"alarm@1+10", "c42;00a0000b00"},   {"occlusion@1+10", "c42;00a0040b00"},
      {"battery@1+10", "c71;00a0000b04"}, {"unseated@1+10", "c50;01a0000b00"},
      {"keypad@1", "c10;00a0000b00"},     {"stall@1", "c40;00a0000b00"},
  };
  for (const Case& c : cases) {
    devsim::CFreseniusEmulator base(SetupWith({}, {c.fault}));
    Ask(base, 1, "DC", 0);
    Ask(base, 1, "MO;2", 0);
    Ask(base, 1, "PR;03E8", 0);
    devsim_test::RunFor(base, 0, 5000);
    EXPECT_EQ(Ask(base, 1, "LE;ceab", 5000), c.status) << c.fault;
  }
}

TEST(FreseniusEmulator, ARebootForgetsTheConnection) {
  devsim::CFreseniusEmulator base(SetupWith({}, {"reboot@10+2", "volume-back@5"}));
  Ask(base, 1, "DC", 0);
  Ask(base, 1, "MO;2", 0);
  Ask(base, 1, "PR;0E10", 0);  // 360 ml/h: 0.1 ml a second
  devsim_test::RunFor(base, 0, 9000);
  // 0.5 ml by 5 s, taken back to 0 there, then 0.4 ml more: 400 microlitres.
  EXPECT_EQ(Ask(base, 1, "LE;r", 9000), "r000190");
  devsim_test::RunFor(base, 9000, 13000);
  EXPECT_EQ(Ask(base, 1, "LE;r", 13000), "I;1E");
}

}  // namespace
