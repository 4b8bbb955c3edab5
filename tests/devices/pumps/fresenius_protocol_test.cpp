#include "devices/pumps/fresenius_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "devices/pumps/pump_driver.h"

namespace {

using fresenius::LinkDecoder;

// Bytes written out by hand from the frame layout.
const std::string kStx = "\x02";
const std::string kEtx = "\x03";

std::vector<LinkDecoder::Event> FeedAll(LinkDecoder& decoder, std::string_view bytes) {
  std::vector<LinkDecoder::Event> events;
  for (const char c : bytes) {
    LinkDecoder::Event event = decoder.Feed(static_cast<std::uint8_t>(c));
    if (event.kind != LinkDecoder::Kind::kNothing) {
      events.push_back(event);
    }
  }
  return events;
}

TEST(FreseniusFrameTest, FramesAreBuiltByteForByte) {
  EXPECT_EQ(fresenius::BuildLinkFrame(0, "DC;2"),
            std::string("\x02\x30\x44\x43\x3B\x32\x44\x42\x03"));
  EXPECT_EQ(fresenius::BuildLinkFrame(1, "LE;ceab"),
            std::string("\x02\x31\x4C\x45\x3B\x63\x65\x61\x62\x37\x37\x03"));
  EXPECT_EQ(fresenius::BuildLinkFrame(1, "PR;007D"), kStx + "1PR;007D16" + kEtx);
  EXPECT_EQ(fresenius::BuildLinkFrame(0, "FC"), kStx + "0FC46" + kEtx);
  EXPECT_EQ(fresenius::FrameChecksum("1C"), 0x8B);
}

TEST(FreseniusFrameTest, FramesOf40BytesOrBadAddressesAreNotBuilt) {
  const std::string longest(34, 'X');  // STX, address, 34, two digits, ETX: 39 bytes
  EXPECT_EQ(fresenius::BuildLinkFrame(2, longest).size(), 39u);
  EXPECT_TRUE(fresenius::BuildLinkFrame(2, longest + "X").empty());
  EXPECT_TRUE(fresenius::BuildLinkFrame(8, "DC").empty());
  EXPECT_TRUE(fresenius::BuildLinkFrame(-1, "DC").empty());
}

TEST(FreseniusFrameTest, ReceivedFramesAreCheckedOverAddressTextAndDigits) {
  const auto frame = fresenius::CheckFrame("1C8B");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->address, 1);
  EXPECT_EQ(frame->text, "C");
  // Lower-case checksum digits count as well.
  ASSERT_TRUE(fresenius::CheckFrame("1C8b"));
  EXPECT_EQ(fresenius::CheckFrame("1C8b")->text, "C");

  for (const char* bad : {"1C8C", "1C8", "", "C8B", "1CZB", "1C+B", "2C8B"}) {
    EXPECT_FALSE(fresenius::CheckFrame(bad)) << bad;
  }
}

TEST(FreseniusDecoderTest, AFrameGivesItsTextAndAddress) {
  LinkDecoder decoder;
  const auto events = FeedAll(decoder, kStx + "1C8B" + kEtx);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, LinkDecoder::Kind::kFrame);
  EXPECT_EQ(events[0].frame.address, 1);
  EXPECT_EQ(events[0].frame.text, "C");
  EXPECT_EQ(decoder.State(), LinkDecoder::kIdle);
}

TEST(FreseniusDecoderTest, ControlCharactersActWhereverTheyCome) {
  struct Case {
    std::string bytes;
    std::vector<LinkDecoder::Kind> kinds;
  };
  using K = LinkDecoder::Kind;
  const std::vector<Case> cases = {
      {kStx + "1C8C" + kEtx, {K::kBadFrame}},
      {kStx + "1C" + kEtx, {K::kBadFrame}},
      {"\x05", {K::kPoll}},
      // A poll inside a frame is answered and the frame goes on.
      {kStx +
           "1C\x05"
           "8B" +
           kEtx,
       {K::kPoll, K::kFrame}},
      // ACK ends a frame that was begun: its ETX then ends nothing.
      {kStx +
           "1C\x06"
           "8B" +
           kEtx,
       {K::kAck}},
      // A second STX drops what came before it.
      {kStx + "1X" + kStx + "1C8B" + kEtx, {K::kFrame}},
      // An ETX without a frame is ignored, even right after a frame.
      {kStx + "1C8B" + kEtx + kEtx, {K::kFrame}},
      {"\x15"
       "5",
       {K::kNak}},
      {"\x15" + kStx + "1C8B" + kEtx, {K::kFrame}},
      {"\x06", {K::kAck}},
      {"garbage", {}},
  };
  for (const Case& c : cases) {
    LinkDecoder decoder;
    std::vector<K> kinds;
    for (const auto& event : FeedAll(decoder, c.bytes)) {
      kinds.push_back(event.kind);
    }
    EXPECT_EQ(kinds, c.kinds) << c.bytes;
  }
}

TEST(FreseniusDecoderTest, TheByteAfterANakIsItsReason) {
  LinkDecoder decoder;
  const auto events = FeedAll(decoder,
                              "\x15"
                              "7");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, '7');
}

TEST(FreseniusDecoderTest, AFrameWithout300BytesOfEndIsDropped) {
  LinkDecoder decoder;
  FeedAll(decoder, kStx + "1");
  FeedAll(decoder, std::string(298, 'A'));
  EXPECT_EQ(decoder.State(), LinkDecoder::kInFrame);
  EXPECT_EQ(decoder.Buffered(), 299u);
  FeedAll(decoder, "A");
  EXPECT_EQ(decoder.State(), LinkDecoder::kIdle);
  EXPECT_EQ(decoder.Buffered(), 0u);
  // What follows until the next STX is no frame.
  EXPECT_TRUE(FeedAll(decoder, "C8B" + kEtx).empty());
  ASSERT_EQ(FeedAll(decoder, kStx + "1C8B" + kEtx).size(), 1u);
}

// Any bytes at all: the decoder never holds more than its buffer, and every frame it reports
// is the text between the last STX and the checksum of what was fed.
TEST(FreseniusDecoderTest, RandomBytesNeverBreakTheDecoder) {
  std::mt19937 random(20011019);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 9);
  // Mostly control characters and the digits of "1C8B", so that good and bad frames occur.
  static const char kLikely[] =
      "\x02\x03\x05\x06\x15"
      "0123C8B";
  std::uniform_int_distribution<std::size_t> likely(0, sizeof kLikely - 2);
  // Whole good frames now and then, written out by hand.
  static const std::string kGoodFrames[] = {
      "\x02"
      "1C8B"
      "\x03",
      "\x02"
      "0FC46"
      "\x03"};
  std::string stream;
  for (int i = 0; i < 200000; ++i) {
    const int p = pick(random);
    if (p == 0) {
      stream += kGoodFrames[static_cast<std::size_t>(byte(random)) % 2];
    } else {
      stream.push_back(static_cast<char>(p < 6 ? kLikely[likely(random)] : byte(random)));
    }
  }
  LinkDecoder decoder;
  std::string sinceStx;
  int frames = 0;
  int badFrames = 0;
  for (const char c : stream) {
    const auto value = static_cast<std::uint8_t>(c);
    const LinkDecoder::Event event = decoder.Feed(value);
    ASSERT_LT(decoder.Buffered(), fresenius::kReceiveBufferSize);
    if (value == 0x02) {
      sinceStx.clear();
    } else if (value != 0x03 && value != 0x05 && value != 0x06 && value != 0x15) {
      sinceStx.push_back(static_cast<char>(value));
    }
    if (event.kind == LinkDecoder::Kind::kFrame) {
      ++frames;
      ASSERT_GE(sinceStx.size(), 4u);
      EXPECT_EQ(event.frame.text, sinceStx.substr(1, sinceStx.size() - 3));
      EXPECT_EQ(event.frame.address, static_cast<std::uint8_t>(sinceStx[0]) - '0');
    } else if (event.kind == LinkDecoder::Kind::kBadFrame) {
      ++badFrames;
    }
  }
  EXPECT_GT(frames, 0);
  EXPECT_GT(badFrames, 0);
}

TEST(FreseniusCommandTest, CommandsAreWrittenAsTheirTexts) {
  struct Case {
    int index;
    double rate;
    std::string text;
  };
  const std::vector<Case> cases = {
      {fresenius::kSetRate, 12.5, "PR;007D"},
      {fresenius::kSetRate, 0.05, "PR;0000"},
      {fresenius::kSetRate, 1199, "PR;2ED6"},
      {fresenius::kSetRate, 6553.5, "PR;FFFF"},
      {fresenius::kSetRate, -3, "PR;0000"},
      {fresenius::kStop, 0, "PO"},
      {fresenius::kStopAtRate, 100, "PO;03E8"},
      {fresenius::kReadVolume, 0, "LE;r"},
      {fresenius::kResetVolume, 0, "RV"},
      {fresenius::kReadStatus, 0, "LE;ceab"},
      {fresenius::kReadRateAndStatus, 0, "LE;dceab"},
      {fresenius::kLocalMode, 0, "MO;1"},
      {fresenius::kRemoteMode, 0, "MO;2"},
      {fresenius::kConnect, 0, "DC"},
      {fresenius::kDisconnect, 0, "FC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fresenius::BuildPumpCommand(c.index, c.rate), c.text) << c.text;
  }
  EXPECT_EQ(fresenius::BuildPumpCommand(fresenius::kEnterText, 0, "ABC"), "EP;ABC");
}

TEST(FreseniusCommandTest, CommandsThatCannotBeWrittenAreNotBuilt) {
  EXPECT_FALSE(fresenius::BuildPumpCommand(fresenius::kSetRate, 6553.6));
  EXPECT_FALSE(fresenius::BuildPumpCommand(fresenius::kPumpCommandCount));
  EXPECT_FALSE(fresenius::BuildPumpCommand(-1));
  EXPECT_TRUE(fresenius::BuildPumpCommand(fresenius::kEnterText, 0, std::string(196, 'x')));
  EXPECT_FALSE(fresenius::BuildPumpCommand(fresenius::kEnterText, 0, std::string(197, 'x')));
  // A rate that is no number is written as 0, never as something else.
  EXPECT_EQ(fresenius::BuildPumpCommand(fresenius::kSetRate, std::nan("")), "PR;0000");
}

TEST(FreseniusReplyTest, RepliesAnswerByKeywordOrInformation) {
  EXPECT_TRUE(fresenius::AnswersCommand("C", fresenius::kSetRate));
  EXPECT_TRUE(fresenius::AnswersCommand("I;08", fresenius::kSetRate));
  EXPECT_FALSE(fresenius::AnswersCommand("r0003E8", fresenius::kReadStatus));
  EXPECT_TRUE(fresenius::AnswersCommand("r0003E8", fresenius::kReadVolume));
  EXPECT_TRUE(fresenius::AnswersCommand("d007Dc50;00", fresenius::kReadRateAndStatus));
  EXPECT_EQ(fresenius::InformationCode("I;1E"), 0x1E);
  EXPECT_EQ(fresenius::InformationCode("I;02"), 0x02);
  EXPECT_FALSE(fresenius::InformationCode("I;"));
  EXPECT_FALSE(fresenius::InformationCode("C"));
}

TEST(FreseniusReplyTest, FieldsAreReadFromTheirTags) {
  const std::string reply = "d03F7c12;00a0100b04";
  EXPECT_EQ(fresenius::RateTenths(reply), 0x03F7);
  EXPECT_EQ(fresenius::StatusByte(reply), 0x12);
  EXPECT_EQ(fresenius::ControlField(reply), 0);
  EXPECT_EQ(fresenius::AlarmWord(reply), 0x0100);
  EXPECT_EQ(fresenius::PreAlarmByte(reply), 0x04);
  EXPECT_EQ(fresenius::VolumeMicrolitres("r0003E8"), 1000);
  EXPECT_EQ(fresenius::VolumeMicrolitres("rFFFFFF"), 0xFFFFFF);
  EXPECT_FALSE(fresenius::VolumeMicrolitres("r03E8"));
  EXPECT_FALSE(fresenius::StatusByte("c1"));
  EXPECT_FALSE(fresenius::StatusByte("c1g"));
  // Digits are upper case: lower-case letters are tags.
  EXPECT_FALSE(fresenius::RateTenths("d00ff"));
  EXPECT_EQ(fresenius::ControlField("c10:01"), 1);
  EXPECT_FALSE(fresenius::ControlField("c1001"));
  EXPECT_FALSE(fresenius::ControlField("c10;"));
}

TEST(FreseniusReplyTest, StatusRepliesMapToPumpErrors) {
  struct Case {
    std::string reply;
    int statusByte;
    std::int16_t error;
  };
  const std::vector<Case> cases = {
      {"c00;00a0000b00", 0x00, PumpError::kNone},
      {"c50;00a0000b00", 0x50, PumpError::kNone},  // infusing under remote control
      {"c40;00", 0x40, PumpError::kNone},
      {"c12;00a0100b00", 0x12, PumpError::kSyringeEmpty},
      {"c12;00a0200b00", 0x12, PumpError::kSyringeEmpty},
      {"c14;00a0020b00", 0x14, PumpError::kReseatSyringe},
      {"c12;00a0080b00", 0x12, PumpError::kReseatSyringe},
      {"c12;00a0002b00", 0x12, PumpError::kReseatSyringe},
      {"c12;00a0040b00", 0x12, PumpError::kLineOccluded},
      {"c12;00a0004b00", 0x12, PumpError::kLineOccluded},
      {"c12;00a0400b00", 0x12, PumpError::kLowBattery},
      {"c12;00a0800b00", 0x12, PumpError::kCheckSyringeFlange},
      {"c12;00a0000b00", 0x12, PumpError::kCheckAlarm},
      {"c12;00", 0x12, PumpError::kCheckAlarm},
      // The syringe empty alarm outranks the others in the same word.
      {"c12;00a0544b00", 0x12, PumpError::kSyringeEmpty},
      {"c08;00a0100b01", 0x08, PumpError::kCheckError},
      {"c1E;01a0100b01", 0x1E, PumpError::kCheckError},
      {"c10;01a0100b00", 0x10, PumpError::kNoControlAckSyringe},
      {"c01;00a0000b04", 0x01, PumpError::kLowBattery},
      {"c01;00a0000b01", 0x01, PumpError::kSyringeNearlyEmpty},
      {"c01;00a0000b02", 0x01, PumpError::kSyringeNearlyEmpty},
      {"c01;00a0000b08", 0x01, PumpError::kNearlyOcclusion},
      {"c01;00a0000b00", 0x01, PumpError::kNone},
      {"c01;00", 0x01, PumpError::kNone},
      // Pre-alarm bits without the pre-alarm status bit say nothing.
      {"c10;00a0000b04", 0x10, PumpError::kNone},
  };
  for (const Case& c : cases) {
    const auto reading = fresenius::ParseStatus(c.reply);
    ASSERT_TRUE(reading) << c.reply;
    EXPECT_EQ(reading->statusByte, c.statusByte) << c.reply;
    EXPECT_EQ(reading->pumpError, c.error) << c.reply;
  }
  for (const char* none : {"", "I;02", "C", "d007D", "cXY;00"}) {
    EXPECT_FALSE(fresenius::ParseStatus(none)) << none;
  }
}

TEST(FreseniusReplyTest, RandomRepliesNeverBreakTheParsers) {
  std::mt19937 random(3282001);
  std::uniform_int_distribution<int> length(0, 40);
  static const char kAlphabet[] = "abcdrI;C0123456789ABCDEF:\x02\x03";
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kAlphabet - 2);
  for (int i = 0; i < 20000; ++i) {
    std::string reply;
    const int n = length(random);
    for (int k = 0; k < n; ++k) {
      reply.push_back(kAlphabet[letter(random)]);
    }
    const auto reading = fresenius::ParseStatus(reply);
    if (reading) {
      ASSERT_GE(reading->statusByte, 0);
      ASSERT_LE(reading->statusByte, 0xFF);
      ASSERT_TRUE(reading->pumpError == 0 ||
                  (reading->pumpError >= PumpError::kLowBattery &&
                   reading->pumpError <= PumpError::kNoControlAckSyringe));
    }
    const auto volume = fresenius::VolumeMicrolitres(reply);
    if (volume) {
      ASSERT_GE(*volume, 0);
      ASSERT_LE(*volume, 0xFFFFFF);
    }
    const auto code = fresenius::InformationCode(reply);
    if (code) {
      ASSERT_LE(*code, 0xFF);
    }
  }
}

}  // namespace
