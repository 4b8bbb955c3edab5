#include "devices/pumps/graseby_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using graseby::Command;
using graseby::FrameStatus;
using graseby::ReplyKind;
using graseby::RunState;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every frame below is written out from the layout: "<" name [tenths] ">", the byte sum from
// "<" to ">" modulo 256 in two upper-case hex digits, CR.
TEST(GrasebyProtocolTest, CommandFramesByteForByte) {
  struct Case {
    Command command;
    double rate_ml_h;
    std::string frame;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {Command::kStart, 0, "<STRT>C7\r"},
      {Command::kCheckRate, 0, "<CHKR0>D2\r"},
      {Command::kTotal, 0, "<TOTL>BD\r"},
      {Command::kStop, 0, "<STOP>C0\r"},
      {Command::kZeroTotal, 0, "<ZTOT>CB\r"},
      {Command::kCheck, 0, "<CHCK>93\r"},
      {Command::kChangeRate, 800.1, "<CHGR8001>67\r"},
      {Command::kChangeRate, 0.1, "<CHGR1>CF\r"},
      {Command::kChangeRate, 0.04, "<CHGR0>CE\r"},  // 0.4 + 0.5 truncates to 0
      {Command::kChangeRate, 0.05, "<CHGR1>CF\r"},  // half a tenth rounds up
      {Command::kCheckRate, 60, "<CHKR600>38\r"},
      {Command::kChangeRate, nan, "<CHGR0>CE\r"},
      {Command::kChangeRate, -5, "<CHGR0>CE\r"},
      // A rate without a parameter field carries none, whatever is passed.
      {Command::kStop, 60, "<STOP>C0\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graseby::BuildFrame(c.command, c.rate_ml_h), c.frame) << c.frame;
  }
  EXPECT_EQ(graseby::RateInTenths(1e12), 999999);
  EXPECT_EQ(graseby::RateInTenths(std::numeric_limits<double>::infinity()), 999999);
}

TEST(GrasebyProtocolTest, FramerSkipsNoiseWaitsForTheEndAndRefusesOverlongReplies) {
  struct Case {
    std::string bytes;
    FrameStatus status;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"", FrameStatus::kNeedMore, 0},
      {"x<OKCHKRINFS>6C\r", FrameStatus::kInvalid, 1},
      {"\r", FrameStatus::kInvalid, 1},
      {"<OKCHKR", FrameStatus::kNeedMore, 0},
      {"<OKCHKRINFS>", FrameStatus::kNeedMore, 0},
      {"<OKCHKRINFS>6C", FrameStatus::kNeedMore, 0},
      {"<OKCHKRINFS>6C\r", FrameStatus::kFrame, 15},
      {"<OKCHKRINFS>6C\rtail", FrameStatus::kFrame, 15},
      // Bytes between the checksum and the CR are ignored.
      {"<OKCHKRINFS>6C  \n\r", FrameStatus::kFrame, 18},
      {"<OKCHKRINFS>6C" + std::string(16, ' ') + "\r", FrameStatus::kFrame, 31},
      {"<OKCHKRINFS>6C" + std::string(17, ' ') + "\r", FrameStatus::kInvalid, 1},
      // From "<" to ">" the reply buffer holds 300 bytes.
      {"<" + std::string(298, 'A') + ">00\r", FrameStatus::kFrame, 303},
      {"<" + std::string(299, 'A') + ">00\r", FrameStatus::kInvalid, 1},
      {"<" + std::string(298, 'A'), FrameStatus::kNeedMore, 0},
  };
  for (const Case& c : cases) {
    const graseby::FrameScan scan = graseby::ScanReply(Bytes(c.bytes));
    EXPECT_EQ(scan.status, c.status) << c.bytes.substr(0, 40);
    EXPECT_EQ(scan.length, c.length) << c.bytes.substr(0, 40);
  }
}

TEST(GrasebyProtocolTest, ReplyChecksumSpansFromOpeningToClosingBracket) {
  struct Case {
    std::string frame;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"<OKCHKRINFS>6C\r", true},     {"<CECHKRINFS>5A\r", true},
      {"<CECHKRINFS>5a\r", true},  // lower-case digits are accepted
      {"<OKTOTLINFS1234>51\r", true}, {"<OKCHKRINFS>6D\r", false},
      {"<OKCHKRINFS>C6\r", false},    {"<OKCHKRINFS>6G\r", false},  // not a hexadecimal digit
      {"<OKCHKRINFS>\r\r\r", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graseby::ReplyChecksumMatches(Bytes(c.frame)), c.matches) << c.frame;
  }
  EXPECT_EQ(graseby::ReplyBody(Bytes("<OKTOTLINFS1234>51\r")), "OKTOTLINFS1234");
  EXPECT_EQ(graseby::ReplyBody(Bytes("OKTOTL>51\r")), "");
}

TEST(GrasebyProtocolTest, ReplyRules) {
  struct Case {
    std::string body;
    Command command;
    ReplyKind kind;
    bool refused;
    RunState state;
  };
  const std::vector<Case> cases = {
      {"OKCHKRINFS", Command::kCheckRate, ReplyKind::kValid, false, RunState::kInfusing},
      {"CECHKRINFS", Command::kCheckRate, ReplyKind::kValid, true, RunState::kInfusing},
      {"OKSTOPSTBY", Command::kStop, ReplyKind::kValid, false, RunState::kStandby},
      {"CESTRTSTBY", Command::kStart, ReplyKind::kValid, true, RunState::kStandby},
      {"OKCHCKALRM", Command::kCheck, ReplyKind::kValid, false, RunState::kAlarm},
      {"OKTOTLINFS1234", Command::kTotal, ReplyKind::kValid, false, RunState::kInfusing},
      {"ERCHKRINFS", Command::kCheckRate, ReplyKind::kProtocolError, false, RunState::kStandby},
      {"OKCHGRINFS", Command::kCheckRate, ReplyKind::kProtocolError, false, RunState::kStandby},
      {"okCHKRINFS", Command::kCheckRate, ReplyKind::kProtocolError, false, RunState::kStandby},
      {"OKCHKRINF", Command::kCheckRate, ReplyKind::kProtocolError, false, RunState::kStandby},
      {"", Command::kCheckRate, ReplyKind::kProtocolError, false, RunState::kStandby},
      {"OKCHKRPAUS", Command::kCheckRate, ReplyKind::kUnknownState, false, RunState::kStandby},
      {"CECHKRinfs", Command::kCheckRate, ReplyKind::kUnknownState, true, RunState::kStandby},
  };
  for (const Case& c : cases) {
    const graseby::ReplyCheck check = graseby::CheckReply(c.body, c.command);
    EXPECT_EQ(check.kind, c.kind) << c.body;
    if (check.kind != ReplyKind::kProtocolError) {
      EXPECT_EQ(check.refused, c.refused) << c.body;
    }
    if (check.kind == ReplyKind::kValid) {
      EXPECT_EQ(check.state, c.state) << c.body;
    }
  }
}

TEST(GrasebyProtocolTest, TotalIsReadInTenthsAfterTheHeader) {
  struct Case {
    std::string body;
    bool usable;
    double total_ml;
  };
  const std::vector<Case> cases = {
      {"OKTOTLINFS1234", true, 123.4},
      {"OKTOTLSTBY0", true, 0.0},
      {"OKTOTLSTBY5", true, 0.5},
      {"OKTOTLSTBY9999999", true, 999999.9},
      {"OKTOTLSTBY1A", true, 2.0},
      {"OKTOTLSTBY1a", true, 2.0},
      {"OKTOTLSTBY", false, 0},
      {"OKTOTLSTBY12.5", false, 0},
      {"OKTOTLSTBY-1", false, 0},
      {"OKTOTLSTBY12345678", false, 0},
      {"OKTOT", false, 0},
  };
  for (const Case& c : cases) {
    double total = -1;
    EXPECT_EQ(graseby::ParseTotal(c.body, total), c.usable) << c.body;
    if (c.usable) {
      EXPECT_DOUBLE_EQ(total, c.total_ml) << c.body;
    }
  }
}

// Random bytes, random replies with damaged bytes and overlong ones: the framer never reports
// more than it was given or a frame that is not one, and nothing read from a reply is out of
// range.
TEST(GrasebyProtocolTest, ParserSurvivesRandomBytes) {
  std::mt19937 random(20261230);
  const std::string alphabet = "<>\r\nOKCESTRTSTOPCHGRCHKRTOTLZTOTCHCKINFSSTBYALRM0123456789AFaf";
  for (int round = 0; round < 20000; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 400)(random);
    std::vector<std::uint8_t> bytes(size);
    const bool fromAlphabet = round % 2 == 0;
    for (auto& b : bytes) {
      b = fromAlphabet
              ? static_cast<std::uint8_t>(alphabet[std::uniform_int_distribution<std::size_t>(
                    0, alphabet.size() - 1)(random)])
              : static_cast<std::uint8_t>(random());
    }
    std::span<const std::uint8_t> rest(bytes);
    while (!rest.empty()) {
      const graseby::FrameScan scan = graseby::ScanReply(rest);
      if (scan.status == FrameStatus::kNeedMore) {
        EXPECT_LT(rest.size(), graseby::kLongestReplyFrame);
        break;
      }
      ASSERT_GE(scan.length, 1u);
      ASSERT_LE(scan.length, rest.size());
      if (scan.status == FrameStatus::kFrame) {
        const auto frame = rest.first(scan.length);
        ASSERT_LE(frame.size(), graseby::kLongestReplyFrame);
        EXPECT_EQ(frame.front(), '<');
        EXPECT_EQ(frame.back(), '\r');
        const std::string_view body = graseby::ReplyBody(frame);
        EXPECT_LT(body.size(), graseby::kReplyBufferSize);
        graseby::ReplyChecksumMatches(frame);
        for (const Command command : {Command::kCheckRate, Command::kTotal, Command::kStart}) {
          const graseby::ReplyCheck check = graseby::CheckReply(body, command);
          EXPECT_LE(static_cast<int>(check.state), 2);
        }
        double total = -1;
        if (graseby::ParseTotal(body, total)) {
          EXPECT_TRUE(std::isfinite(total));
          EXPECT_GE(total, 0.0);
          EXPECT_LE(total, 3888888.5);  // seven "Z" digits
        }
      }
      rest = rest.subspan(scan.length);
    }
  }
}

}  // namespace
