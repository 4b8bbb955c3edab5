#include "devices/pumps/harvard_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "devices/pumps/pump_driver.h"

namespace {

using harvard::Command;
using harvard::ScanResult;
using Kind = harvard::ScanResult::Kind;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) {
    text.push_back(static_cast<char>(b));
  }
  return text;
}

TEST(HarvardProtocolTest, RateOfTenMlPerHourIsSentByteForByte) {
  EXPECT_EQ(harvard::BuildCommand(Command::kRateMlPerHour, 10.0),
            Bytes({0x4D, 0x4C, 0x48, 0x20, 0x30, 0x31, 0x30, 0x2E, 0x30, 0x30, 0x30, 0x0D}));
}

TEST(HarvardProtocolTest, CommandLines) {
  struct Case {
    Command command;
    double value;
    std::string line;
  };
  const std::vector<Case> cases = {
      {Command::kRun, 0, "RUN\r"},
      {Command::kStop, 0, "STP\r"},
      {Command::kClearVolume, 0, "CLV\r"},
      {Command::kReverse, 0, "REV\r"},
      {Command::kKeypad, 0, "KEY\r"},
      {Command::kQueryDiameter, 0, "DIA\r"},
      {Command::kQueryRate, 0, "RAT\r"},
      {Command::kQueryVolume, 0, "VOL\r"},
      {Command::kTargetVolume, 5.1, "MLT 005.100\r"},
      {Command::kTargetVolume, 0, "MLT 000.000\r"},
      {Command::kTargetVolume, -3, "MLT 000.000\r"},
      {Command::kTargetVolume, std::nan(""), "MLT 000.000\r"},
      {Command::kRateMlPerHour, 821.1, "MLH 821.100\r"},
      {Command::kRateMlPerHour, 1208, "MLH 1208.000\r"},
      {Command::kRateMlPerHour, 0.0285, "MLH 000.029\r"},
      {Command::kRateMlPerHour, HUGE_VAL, "MLH 9999.999\r"},
      {Command::kDiameter, 19.13, "MMD 019.130\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harvard::BuildCommand(c.command, c.value), c.line) << c.line;
  }
}

TEST(HarvardProtocolTest, RepliesAreFramedFromTheirLineEndToTheirPrompt) {
  struct Case {
    std::string bytes;
    std::size_t dataLength;
    Kind kind;
    std::size_t length;
    char prompt;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"\r\n:", 0, Kind::kComplete, 3, ':', ""},
      {"\r\n>rest", 0, Kind::kComplete, 3, '>', ""},
      {"\r\n 12.3400\r\n>", 8, Kind::kComplete, 13, '>', " 12.3400"},
      {"\r\n\r\n\n 19.1300\r\n*", 8, Kind::kComplete, 16, '*', " 19.1300"},
      {"\r\nOOR\r\n:", 0, Kind::kComplete, 3, '!', ""},
      {"\r\n 1OOR", 8, Kind::kComplete, 5, '!', " 1"},
      {"", 0, Kind::kNeedMore, 0, 0, ""},
      {"\r", 0, Kind::kNeedMore, 0, 0, ""},
      {"\r\n", 0, Kind::kNeedMore, 0, 0, ""},
      {"\r\n 12.3", 8, Kind::kNeedMore, 0, 0, ""},
      {"\r\n 12.3400\r\n", 8, Kind::kNeedMore, 0, 0, ""},
      {":", 0, Kind::kInvalid, 0, 0, ""},
      {"x\r\n:", 0, Kind::kInvalid, 0, 0, ""},
      {"\r:", 0, Kind::kInvalid, 0, 0, ""},
      {"\n\r:", 0, Kind::kInvalid, 0, 0, ""},
      // Nothing but line ends for longer than any reply.
      {"\r\n" + std::string(harvard::kMaxReplyCharacters, '\n') + ":", 0, Kind::kInvalid, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const ScanResult scan = harvard::ScanReply(c.bytes, c.dataLength);
    EXPECT_EQ(scan.kind, c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(scan.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(scan.reply.prompt, c.prompt) << testing::PrintToString(c.bytes);
    EXPECT_EQ(scan.reply.data, c.data) << testing::PrintToString(c.bytes);
  }
}

TEST(HarvardProtocolTest, PromptsGiveRunStateAndPumpError) {
  struct Case {
    char prompt;
    double left_ml;
    std::optional<std::int16_t> runState;
    std::int16_t error;
  };
  const std::vector<Case> cases = {
      {':', 10, harvard::kRunStopped, 0},
      {'>', 10, harvard::kRunInfusing, 0},
      {'<', 10, harvard::kRunWithdrawing, 0},
      {'*', 10, harvard::kRunStalled, PumpError::kStalled},
      {'*', 1.01, harvard::kRunStalled, PumpError::kStalled},
      {'*', 1.0, harvard::kRunStalled, PumpError::kSyringeEmpty},
      {'*', -2, harvard::kRunStalled, PumpError::kSyringeEmpty},
      {'!', 10, std::nullopt, PumpError::kInvalidInfusionRate},
      {'?', 10, std::nullopt, PumpError::kInvalidPumpStatus},
      {'\0', 10, std::nullopt, PumpError::kInvalidPumpStatus},
  };
  for (const Case& c : cases) {
    const harvard::PromptMeaning meaning = harvard::InterpretPrompt(c.prompt, c.left_ml);
    EXPECT_EQ(meaning.runState, c.runState) << c.prompt << " " << c.left_ml;
    EXPECT_EQ(meaning.pumpError, c.error) << c.prompt << " " << c.left_ml;
  }
}

TEST(HarvardProtocolTest, DataFieldsAreReadAsNumbers) {
  struct Case {
    std::string text;
    std::optional<double> number;
  };
  const std::vector<Case> cases = {
      {" 12.3400", 12.34},
      {"019.1300", 19.13},
      {"    0.00", 0.0},
      {"  120.00", 120.0},
      {"1 2 .5", 12.5},
      {"A", 10.0},
      {"1b", 21.0},
      {".5", 0.5},
      {"", std::nullopt},
      {"    ", std::nullopt},
      {".", std::nullopt},
      {"12-4", std::nullopt},
      {"1.2.3", std::nullopt},
      {"-1.0", std::nullopt},
      {"1e5", 245.0},
      // Hundreds of digits after the point make infinity over infinity: no number.
      {"1." + std::string(400, '9'), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> number = harvard::ParseNumber(c.text);
    ASSERT_EQ(number.has_value(), c.number.has_value()) << c.text;
    if (number) {
      EXPECT_DOUBLE_EQ(*number, *c.number) << c.text;
    }
  }
}

// Whatever the line delivers, scanning drops bytes or finds replies that lie inside what was
// received, and the numbers read from them are finite and not negative.
TEST(HarvardProtocolTest, RandomBytesNeverBreakTheFramer) {
  std::mt19937 random(20261230);
  const std::string alphabet = "\r\n:><*!O 0123456789.ABCxyz\x7f";
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 48);
    for (int i = 0; i < length; ++i) {
      bytes.push_back(random() % 2 == 0 ? alphabet[random() % alphabet.size()]
                                        : static_cast<char>(random() % 256));
    }
    const std::size_t dataLength = random() % 3 == 0 ? 0 : (random() % 2 == 0 ? 8 : 4);
    int scans = 0;
    while (!bytes.empty()) {
      ASSERT_LT(++scans, 200);
      const ScanResult scan = harvard::ScanReply(bytes, dataLength);
      if (scan.kind == Kind::kNeedMore) {
        break;
      }
      if (scan.kind == Kind::kInvalid) {
        bytes.erase(0, 1);
        continue;
      }
      ASSERT_GE(scan.length, 3u);
      ASSERT_LE(scan.length, bytes.size());
      ASSERT_LE(scan.reply.data.size(), dataLength);
      const std::optional<double> number = harvard::ParseNumber(scan.reply.data);
      if (number) {
        ASSERT_TRUE(std::isfinite(*number));
        ASSERT_GE(*number, 0.0);
      }
      bytes.erase(0, scan.length);
    }
  }
}

}  // namespace
