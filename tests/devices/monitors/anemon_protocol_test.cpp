#include "devices/monitors/anemon_protocol.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace anemon;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

LineResult Parse(const std::string& line) {
  return ParseLine(Bytes(line));
}

TEST(AnemonProtocolTest, HandWrittenLineIsAccepted) {
  const std::vector<std::uint8_t> wire = {0x30, 0x34, 0x35, 0x09, 0x30, 0x35, 0x32, 0x09,
                                          0x30, 0x37, 0x32, 0x09, 0x30, 0x30, 0x30, 0x30,
                                          0x09, 0x45, 0x56, 0x54, 0x31, 0x0D, 0x0A};
  const std::size_t length = FindLine(wire);
  ASSERT_EQ(length, wire.size());
  const LineResult result = ParseLine(std::span(wire).first(length - 1));
  EXPECT_EQ(result.verdict, LineVerdict::kAccepted);
  EXPECT_EQ(result.reading.currentIndex, 45);
  EXPECT_EQ(result.reading.trend, 52);
  EXPECT_EQ(result.reading.heartRate_per_min, 72);
  EXPECT_EQ(result.reading.event.View(), "EVT1");
}

TEST(AnemonProtocolTest, LineRulesAndRanges) {
  struct Case {
    std::string line;  // without its line feed
    LineVerdict verdict;
    int index;
    int trend;
    int heartRate;
  };
  const LineVerdict ok = LineVerdict::kAccepted;
  const LineVerdict bad = LineVerdict::kFormatError;
  const std::vector<Case> cases = {
      {"045\t052\t072\t0000\tEVT1\r", ok, 45, 52, 72},
      {"045\t052\t72\t00\tEVT\r", ok, 45, 52, 72},      // 18 characters: just long enough
      {"045\t52\t72\t00\tEVT\r", bad, 0, 0, 0},         // 17 characters
      {"45\t5\t7\t0\tE\r", bad, 0, 0, 0},               //
      {"045\t052\t072\t0000\tEV\tT1\r", bad, 0, 0, 0},  // five TABs
      {"045\t052\t072\t0000EVT1xx\r", bad, 0, 0, 0},    // three TABs
      {"045\t052\t072\t0000\tEVT1xxx", bad, 0, 0, 0},   // no CR
      {std::string("045\t052\t072\t00\0"
                   "00\tEVT1\r",
                   23),
       bad, 0, 0, 0},  // a NUL byte
      {"045\t052\t000\t0000\tEVT1\r", LineVerdict::kTooLow, 45, 52, 0},
      {"045\t052\t301\t0000\tEVT1\r", LineVerdict::kTooHigh, 45, 52, 301},
      {"301\t052\t072\t0000\tEVT1\r", LineVerdict::kTooHigh, 301, 52, 72},
      {"045\t999\t072\t0000\tEVT1\r", LineVerdict::kTooHigh, 45, 999, 72},
      {"301\t052\t000\t0000\tEVT1\r", LineVerdict::kTooHigh, 301, 52, 0},  // index first
      {"300\t300\t300\t0000\tEVT1\r", ok, 300, 300, 300},
      {"000\t000\t001\t0000\tEVT1\r", ok, 0, 0, 1},
      {"1234\t12a\t72bpm\t0\tEVT1\r", ok, 123, 12, 72},  // at most three leading digits
      {"abc\t-12\t072\t0000\tEVT1\r", ok, 0, 0, 72},     // no digit reads 0
      {" 45\t052\tx72\t0000\tEVT1\r", LineVerdict::kTooLow, 0, 52, 0},
      {"045\r\t052\t072\t0000\tEVT1xx", ok, 45, 52, 72},  // the CR may stand anywhere
  };
  for (const Case& c : cases) {
    const LineResult result = Parse(c.line);
    EXPECT_EQ(result.verdict, c.verdict) << c.line;
    if (result.verdict != LineVerdict::kFormatError) {
      EXPECT_EQ(result.reading.currentIndex, c.index) << c.line;
      EXPECT_EQ(result.reading.trend, c.trend) << c.line;
      EXPECT_EQ(result.reading.heartRate_per_min, c.heartRate) << c.line;
    }
  }
}

TEST(AnemonProtocolTest, EventIsTheFirstFourCharactersAfterTheFourthTab) {
  struct Case {
    std::string line;
    std::string event;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"045\t052\t072\t0000\tEVT1\r", "EVT1", "EVT1"},
      {"045\t052\t072\t0000\tEVENTS\r", "EVEN", "EVEN"},
      {"045\t052\t072\t000000\tAB\r", "AB\r", "AB"},
      {"045\t052\t072\t00000000\t\r", "\r", ""},
      {"045\t052\t072\t000000\tA,B\r", "A,B\r", "A?B"},
      {"045\t052\t072\t000000\t\x01\xE9Z\r", "\x01\xE9Z\r", "??Z"},
      {"045\t052\t072\t000000\tA\rBC", "A\rBC", "A?BC"},
  };
  for (const Case& c : cases) {
    const LineResult result = Parse(c.line);
    ASSERT_EQ(result.verdict, LineVerdict::kAccepted) << c.line;
    EXPECT_EQ(result.reading.event.View(), c.event) << c.line;
    EXPECT_EQ(DataFileEvent(result.reading.event), c.written) << c.line;
  }
}

TEST(AnemonProtocolTest, ALineEndsAtTheFirstLineFeed) {
  EXPECT_EQ(FindLine(Bytes("")), 0u);
  EXPECT_EQ(FindLine(Bytes("045\t052")), 0u);
  EXPECT_EQ(FindLine(Bytes("ab\r\n045\t052\t072\t0000\tEVT1\r\n")), 4u);
  EXPECT_EQ(FindLine(Bytes("\n")), 1u);
  EXPECT_EQ(LeadingNumber(Bytes("0072")), 7);
  EXPECT_EQ(LeadingNumber(Bytes("")), 0);
}

// Seeded random lines among good ones: every accepted reading lies in its ranges, and every
// good line that follows a line feed is read.
TEST(AnemonProtocolTest, RandomBytesNeverGiveAValueOutOfRange) {
  std::mt19937 random(5600u);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 80);
  const std::string alphabet = "0123456789\t\t\t\r\r\n ,";
  std::string stream;
  int sent = 0;
  for (int block = 0; block < 2000; ++block) {
    const int count = length(random);
    for (int i = 0; i < count; ++i) {
      const int b = byte(random);
      stream +=
          b < 160 ? alphabet[static_cast<std::size_t>(b) % alphabet.size()] : static_cast<char>(b);
    }
    stream += '\n';
    stream += "2" + std::to_string(block % 10) + "0\t100\t080\t0000\tGOOD\r\n";
    ++sent;
  }
  int good = 0;
  std::span<const std::uint8_t> rest = Bytes(stream);
  while (const std::size_t length = FindLine(rest)) {
    const LineResult result = ParseLine(rest.first(length - 1));
    if (result.verdict == LineVerdict::kAccepted) {
      const Reading& r = result.reading;
      ASSERT_TRUE(r.currentIndex >= 0 && r.currentIndex <= 300);
      ASSERT_TRUE(r.trend >= 0 && r.trend <= 300);
      ASSERT_TRUE(r.heartRate_per_min >= 1 && r.heartRate_per_min <= 300);
      ASSERT_LE(r.event.length, 4u);
      good += r.event.View() == "GOOD" ? 1 : 0;
    }
    rest = rest.subspan(length);
  }
  EXPECT_EQ(good, sent);
}

}  // namespace
