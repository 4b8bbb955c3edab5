#include "devices/pumps/alaris_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using alaris::Command;
using alaris::ScanResult;
using Kind = alaris::ScanResult::Kind;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) {
    text.push_back(static_cast<char>(b));
  }
  return text;
}

// The CRC bytes below were worked out from the register rule on paper and with a separate
// script, not with the code under test.
TEST(AlarisProtocolTest, CrcIsTheRegisterFormWithoutTrailingBytes) {
  struct Case {
    std::string bytes;
    std::uint16_t crc;
  };
  const std::vector<Case> cases = {
      {"", 0x0000},
      {Bytes({0x01}), 0x0001},
      // 80: the 1 enters and moves up seven places; 00 moves it to the top.
      {Bytes({0x80, 0x00}), 0x8000},
      // One more zero byte shifts it out: 1021, then seven shifts with one more XOR.
      {Bytes({0x80, 0x00, 0x00}), 0x9188},
      {"123456789", 0xBEEF},
      {Bytes({0x01, 0x13, 0x00, 0x06}) + "0,ST ?", 0xDB43},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(alaris::Crc(c.bytes), c.crc) << testing::PrintToString(c.bytes);
  }
}

TEST(AlarisProtocolTest, StatusQueryToAddressOneIsFramedByteForByte) {
  const std::string frame =
      Bytes({0x7E, 0x01, 0x13, 0x00, 0x06, 0x30, 0x2C, 0x53, 0x54, 0x20, 0x3F, 0xDB, 0x43, 0x7E});
  EXPECT_EQ(alaris::BuildFrame(1, "0,ST ?"), frame);
  EXPECT_EQ(alaris::BuildWireFrame(1, "0,ST ?", false), frame);
  EXPECT_EQ(alaris::BuildWireFrame(1, "0,ST ?", true), "7E01130006302C5354203FDB437E");
  EXPECT_EQ(alaris::BuildWireFrame(1, "0,ST ?", true).size(), 28u);
}

TEST(AlarisProtocolTest, CommandTextsAndTheirFrames) {
  struct Case {
    Command command;
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Command::kStart, 0, "0,SR !"},
      {Command::kStop, 0, "0,SS !"},
      {Command::kSetRate, 5, "0,RS = 05.0"},
      {Command::kSetRate, 1200, "0,RS = 1200.0"},
      {Command::kSetRate, -1, "0,RS = 00.0"},
      {Command::kSetRate, std::nan(""), "0,RS = 00.0"},
      {Command::kSetRate, HUGE_VAL, "0,RS = 9999.9"},
      {Command::kTitrate, 0.1, "0,TR = 00.1"},
      {Command::kReadRate, 0, "0,RT ?"},
      {Command::kReadVolume, 0, "0,VI ?"},
      {Command::kClearVolume, 0, "0,VC !"},
      {Command::kReadStatus, 0, "0,ST ?"},
      {Command::kMonitorOnly, 0, "0,MON !"},
      {Command::kTakeControl, 0, "0,CON !"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(alaris::CommandText(c.command, c.value), c.text) << c.text;
  }
  EXPECT_EQ(alaris::BuildFrame(1, "0,RS = 05.0"),
            Bytes({0x7E, 0x01, 0x13, 0x00, 0x0B, 0x30, 0x2C, 0x52, 0x53, 0x20, 0x3D, 0x20, 0x30,
                   0x35, 0x2E, 0x30, 0xF0, 0xBB, 0x7E}));
  EXPECT_EQ(alaris::BuildWireFrame(7, "0,SS !", true), "7E07130006302C535320212B717E");
}

TEST(AlarisProtocolTest, ReplyFramesAreFoundByTheirLengthAndCrc) {
  const std::string ack = Bytes({0x7E, 0x01, 0x13, 0x00, 0x03, 0x41, 0x43, 0x4B, 0x64, 0xD7, 0x7E});
  std::string badCrc = ack;
  badCrc[9] = static_cast<char>(0xD6);
  std::string badFlag = ack;
  badFlag[10] = 0x7D;
  struct Case {
    std::string bytes;
    Kind kind;
    std::size_t length;
    std::string text;
    bool checksumWrong;
  };
  const std::vector<Case> cases = {
      {ack, Kind::kComplete, 11, "ACK", false},
      {ack + "trailing", Kind::kComplete, 11, "ACK", false},
      {ack.substr(0, 10), Kind::kNeedMore, 0, "", false},
      {ack.substr(0, 2), Kind::kNeedMore, 0, "", false},
      {"", Kind::kNeedMore, 0, "", false},
      {"x" + ack, Kind::kInvalid, 0, "", false},
      {Bytes({0x7E, 0x7E}) + ack.substr(1), Kind::kInvalid, 0, "", false},
      {badCrc, Kind::kInvalid, 0, "", true},
      {badFlag, Kind::kInvalid, 0, "", false},
      {Bytes({0x7E, 0x01, 0x12}), Kind::kInvalid, 0, "", false},
      {Bytes({0x7E, 0x01, 0x13, 0x00, 0x65}), Kind::kInvalid, 0, "", false},   // 101 bytes
      {Bytes({0x7E, 0x01, 0x13, 0x00, 0x64}), Kind::kNeedMore, 0, "", false},  // 100 bytes
      {Bytes({0x7E, 0x01, 0x13, 0x00, 0x00, 0x11, 0x63, 0x7E}), Kind::kComplete, 8, "", false},
  };
  for (const Case& c : cases) {
    const ScanResult scan = alaris::ScanFrame(c.bytes);
    EXPECT_EQ(scan.kind, c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(scan.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(scan.text, c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(scan.checksumWrong, c.checksumWrong) << testing::PrintToString(c.bytes);
  }
}

TEST(AlarisProtocolTest, HexadecimalRepliesAreDecodedInEitherCase) {
  struct Case {
    std::string characters;
    Kind kind;
    std::size_t length;
    std::string text;
    bool checksumWrong;
  };
  const std::vector<Case> cases = {
      {"7E0113000341434B64D77E", Kind::kComplete, 22, "ACK", false},
      {"7e0113000341434b64d77e\r\n", Kind::kComplete, 22, "ACK", false},
      {"7E0113000341434B64D6", Kind::kNeedMore, 0, "", false},
      {"7E0113000341434B64D67E", Kind::kInvalid, 0, "", true},
      {"7E011300034", Kind::kNeedMore, 0, "", false},
      {"7E01130003G1434B64D77E", Kind::kInvalid, 0, "", false},
      {"7E0113\r", Kind::kInvalid, 0, "", false},
      {"E0113000341434B64D77E", Kind::kInvalid, 0, "", false},
      {"7E0112", Kind::kInvalid, 0, "", false},
      {"7E01130065", Kind::kInvalid, 0, "", false},
  };
  for (const Case& c : cases) {
    const ScanResult scan = alaris::ScanHexFrame(c.characters);
    EXPECT_EQ(scan.kind, c.kind) << c.characters;
    EXPECT_EQ(scan.length, c.length) << c.characters;
    EXPECT_EQ(scan.text, c.text) << c.characters;
    EXPECT_EQ(scan.checksumWrong, c.checksumWrong) << c.characters;
  }
}

TEST(AlarisProtocolTest, StatusWordsAndNumbers) {
  struct StatusCase {
    std::string reply;
    std::int16_t runState;
    bool lowBattery;
    bool alarm;
  };
  const std::vector<StatusCase> statuses = {
      {"0,ST = ON HOLD", alaris::kRunOnHold, false, false},
      {"0,ST = INFUSING LOW BAT", alaris::kRunInfusing, true, false},
      {"0,ST = ALARM", alaris::kRunOther, false, true},
      {"0,ST = ON HOLD ALARM LOW BAT", alaris::kRunOnHold, true, true},
      {"", alaris::kRunOther, false, false},
  };
  for (const StatusCase& c : statuses) {
    const alaris::StatusWords words = alaris::InterpretStatus(c.reply);
    EXPECT_EQ(words.runState, c.runState) << c.reply;
    EXPECT_EQ(words.lowBattery, c.lowBattery) << c.reply;
    EXPECT_EQ(words.alarm, c.alarm) << c.reply;
  }
  EXPECT_TRUE(alaris::IsAccepted("0,SS ! ACK"));
  EXPECT_FALSE(alaris::IsAccepted("0,SS ! NAK"));
  EXPECT_TRUE(alaris::IsRefused("0,SS ! NAK"));

  struct NumberCase {
    std::string reply;
    std::optional<double> number;
  };
  const std::vector<NumberCase> numbers = {
      {"0,VI = 12.3ml", 12.3},
      {"0,RT = 05.0ml/h", 5.0},
      {"0,VI = 12.3", 12.3},
      {"0,VI =  7 ml", 7.0},
      {"0,VI = 0.125ml", 0.125},
      {"0,VI = ", std::nullopt},
      {"0,VI = ml", std::nullopt},
      {"0,VI = 1x2ml", std::nullopt},
      {"0,VI = 1.2.3ml", std::nullopt},
      {"0,VI = -1ml", std::nullopt},
      {"short", std::nullopt},
  };
  for (const NumberCase& c : numbers) {
    const std::optional<double> number = alaris::ParseNumber(c.reply);
    ASSERT_EQ(number.has_value(), c.number.has_value()) << c.reply;
    if (number) {
      EXPECT_DOUBLE_EQ(*number, *c.number) << c.reply;
    }
  }
}

// Scanning random input drops bytes or finds frames inside it; every frame found carries its
// CRC, and its numbers are finite and not negative.
TEST(AlarisProtocolTest, RandomBytesNeverBreakTheFramers) {
  std::mt19937 random(20261230);
  const std::string valid = alaris::BuildFrame(1, "0,VI = 12.3ml");
  const std::string hexValid = alaris::ToHexText(valid);
  for (int round = 0; round < 20000; ++round) {
    const bool hex = round % 2 == 1;
    std::string input;
    const int pieces = static_cast<int>(random() % 6);
    for (int p = 0; p < pieces; ++p) {
      if (random() % 4 == 0) {
        input += hex ? hexValid : valid;
        continue;
      }
      const int length = static_cast<int>(random() % 24);
      for (int i = 0; i < length; ++i) {
        const char c = hex ? "0123456789ABCDEFabcdef7E13\r"[random() % 27]
                           : static_cast<char>(random() % 3 == 0 ? 0x7E : random() % 256);
        input.push_back(c);
      }
    }
    int scans = 0;
    while (!input.empty()) {
      ASSERT_LT(++scans, 1000);
      const ScanResult scan = hex ? alaris::ScanHexFrame(input) : alaris::ScanFrame(input);
      if (scan.kind == Kind::kNeedMore) {
        break;
      }
      if (scan.kind == Kind::kInvalid) {
        input.erase(0, 1);
        continue;
      }
      ASSERT_LE(scan.length, input.size());
      ASSERT_LE(scan.text.size(), alaris::kMaxTextLength);
      ASSERT_EQ(scan.length, (scan.text.size() + alaris::kFrameOverhead) * (hex ? 2 : 1));
      const std::optional<double> number = alaris::ParseNumber(scan.text);
      if (number) {
        ASSERT_TRUE(std::isfinite(*number));
        ASSERT_GE(*number, 0.0);
      }
      input.erase(0, scan.length);
    }
  }
}

}  // namespace
