#include "devices/monitors/aspect_a2000_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/monitors/aspect_a2000_test_frames.h"

namespace {

using testing_support::kDefaultDataColumns;

a2000::Record DefaultRecord(const testing_support::Channel1& channel = {}) {
  return a2000::RecordOf(
      a2000::DecodeProcessedVariables(testing_support::VariablesPayload(channel)));
}

std::string WithSeparator(std::string line, char separator) {
  std::replace(line.begin(), line.end(), ',', separator);
  return line;
}

TEST(AspectA2000RecordTest, DataColumnsArePrintedInTheirFormats) {
  EXPECT_EQ(a2000::FormatDataColumns(DefaultRecord()), kDefaultDataColumns);
}

TEST(AspectA2000RecordTest, DataLinesReadBackWithCommasOrTabs) {
  const std::string line = ",125" + kDefaultDataColumns;
  for (char separator : {',', '\t'}) {
    const std::string recorded = WithSeparator(line, separator);
    ASSERT_EQ(a2000::DataLineTime(recorded), 125) << int(separator);
    const std::optional<a2000::Record> read = a2000::ParseDataLine(recorded, separator);
    ASSERT_TRUE(read) << int(separator);
    EXPECT_EQ(a2000::FormatDataColumns(*read), kDefaultDataColumns);
    EXPECT_EQ(read->channels[0].bisBits, static_cast<std::int16_t>(0x8001));
    EXPECT_EQ(read->header.gainDivisor_adc, -1);
  }
}

TEST(AspectA2000RecordTest, DamagedDataLinesAreRefused) {
  const std::string good = ",125" + kDefaultDataColumns;
  struct Case {
    std::string name;
    std::string from;
    std::string to;
  };
  const std::vector<Case> cases = {
      {"letter in a decimal column", ",305419896,", ",3054x9896,"},
      {"hex byte too long", ",7, 1,", ",7,1FF,"},
      {"not a number", "45.300", "nan"},
      {"empty column", ",22.000,", ",,"},
      {"negative flag", ",3, A,", ",3,-A,"},
      {"word above 16 bits", ",3000,", ",70000,"},
  };
  for (const Case& c : cases) {
    std::string line = good;
    const std::size_t at = line.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.name;
    line.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(a2000::ParseDataLine(line, ',')) << c.name;
  }
  // The last column missing.
  std::string shortLine = good.substr(0, good.rfind("      0,"));
  EXPECT_FALSE(a2000::ParseDataLine(shortLine, ','));
  // Further columns are ignored.
  EXPECT_TRUE(a2000::ParseDataLine(
      ",125" + kDefaultDataColumns.substr(0, kDefaultDataColumns.size() - 1) + "1,2,3\n", ','));
}

TEST(AspectA2000RecordTest, SignExtendedBisBitsOfOlderLinesReadBack) {
  std::string line = ",125" + kDefaultDataColumns;
  line.replace(line.find(",8001,"), 6, ",FFFF8001,");
  const std::optional<a2000::Record> read = a2000::ParseDataLine(line, ',');
  ASSERT_TRUE(read);
  EXPECT_EQ(read->channels[0].bisBits, static_cast<std::int16_t>(0x8001));
  line.replace(line.find(",FFFF8001,"), 10, ",12348001,");
  EXPECT_FALSE(a2000::ParseDataLine(line, ','));
}

TEST(AspectA2000RecordTest, DataLineTimeNeedsADigitAfterTheSeparator) {
  struct Case {
    std::string line;
    std::optional<std::int32_t> time;
  };
  const std::vector<Case> cases = {
      {",125,1", 125},
      {"\t7\t1", 7},
      {",0,", 0},
      {",-5,1", std::nullopt},
      {",x1,", std::nullopt},
      {",", std::nullopt},
      {", 12,", std::nullopt},
      {",99999999999,", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a2000::DataLineTime(c.line), c.time) << c.line;
  }
}

TEST(AspectA2000RecordTest, ColumnLinesNameTheFortyEightColumns) {
  EXPECT_EQ(a2000::GroupLabelLine(),
            ",,,,,,,,,,,,Ch1,Ch1,Ch2,Ch2,,,,,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch2,Ch2,Ch2,"
            "Ch2,Ch2,Ch2,Ch2,Ch2,Ch2,Ch2,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12\n");
  const std::string channelNames =
      ",Burst-sup ratio,SEF 95,BIS-Bits,BIS,BIS Alt,BIS Alt2,Tot Pow,EMG_Low,BIS Quality,"
      "ARTIFACT";
  EXPECT_EQ(a2000::ColumnNameLine(),
            ",Time,DSC id,DSC legal flag,PIC id,PIC legal flag,DSC NumOfChan,TestRes,DSC Gain "
            "Num,DSC Gain Div,DSC Offset Num,DSC Offset Div,Imped val,Imped test,Imped val,Imped "
            "Test,Host Filt Set,Host smooth Set,Host Spectr mask,Host Bis Mask" +
                channelNames + channelNames + channelNames + "\n");
  const std::string channelUnits = ",%,Hz,DEBUG,,,,dB vs. .01uV rms,dB vs. .01uV rms,%,BITFIELD";
  EXPECT_EQ(a2000::ColumnUnitLine(),
            ",Seconds,Number,FLAG,Number,FLAG,Number,BITFIELD,uV,ADC,uV,ADC,Number,BITFIELD,"
            "Number,BITFIELD,BYTEFIELD,BYTEFIELD,BITFIELD,BITFIELD" +
                channelUnits + channelUnits + channelUnits + "\n");
}

TEST(AspectA2000RecordTest, RevisionLinesNameTheSerialPortRevision) {
  struct Case {
    std::string line;
    std::optional<std::pair<int, int>> revision;
  };
  const std::vector<Case> cases = {
      {"A2000 revision numbers: System rev. 1.00, Host rev. 2.03, Bis eng. rev. \t\t\t\t4.05, "
       "FPGA rev. 1.07, Boot rev. 6.08, Hardware rev. 9.10, Serial ID S12345\r\n",
       std::pair{1, 7}},
      {"FPGA rev. 1.6, Boot", std::pair{1, 6}},
      {"FPGA rev. 1.045", std::pair{1, 4}},
      {"FPGA rev. x.07", std::nullopt},
      {"FPGA rev. 1", std::nullopt},
      {"FPGA rev.", std::nullopt},
      {"no revision here", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<a2000::RevisionPair> read = a2000::ParseFpgaRevision(c.line);
    ASSERT_EQ(read.has_value(), c.revision.has_value()) << c.line;
    if (read) {
      EXPECT_EQ(read->major, c.revision->first) << c.line;
      EXPECT_EQ(read->minor, c.revision->second) << c.line;
    }
  }
  a2000::RevisionNumbers revision;
  revision.serialLetter = '\n';
  EXPECT_NE(a2000::FormatRevisionLine(revision).find("Serial ID ?0\r\n"), std::string::npos);
}

TEST(AspectA2000RecordTest, ReadingTakesBisByRevisionAndRefusesValuesOutOfRange) {
  const a2000::Record record = DefaultRecord();
  const a2000::Reading at104 = a2000::ReadingOf(record, 0);
  const a2000::Reading at106 = a2000::ReadingOf(record, 1);
  EXPECT_FLOAT_EQ(at104.values.bis, 40.0f);  // BIS Alt2
  EXPECT_FLOAT_EQ(at106.values.bis, 45.3f);  // BIS
  EXPECT_FLOAT_EQ(at106.values.sef_Hz, 22.0f);
  EXPECT_FLOAT_EQ(at106.values.suppressionRatio_percent, 10.0f);
  EXPECT_FLOAT_EQ(at106.values.sqi_percent, 95.0f);
  EXPECT_FLOAT_EQ(at106.emg_dB, 33.33f);

  testing_support::Channel1 wild;
  wild.bis = -32768;
  wild.sef95 = 3001;    // 30.01 Hz
  wild.emgLow = 10001;  // 100.01 dB
  wild.burstSuppression = -1;
  wild.bisQuality = 1001;  // 100.1 %
  const a2000::Reading refused = a2000::ReadingOf(DefaultRecord(wild), 1);
  for (float value : {refused.values.bis, refused.values.sef_Hz, refused.emg_dB,
                      refused.values.suppressionRatio_percent, refused.values.sqi_percent}) {
    EXPECT_EQ(value, -1.0f);
  }
  testing_support::Channel1 edges;
  edges.bis = 1000;
  edges.sef95 = 3000;
  edges.emgLow = 0;
  edges.bisQuality = 0;
  const a2000::Reading kept = a2000::ReadingOf(DefaultRecord(edges), 1);
  EXPECT_EQ(kept.values.bis, 100.0f);
  EXPECT_EQ(kept.values.sef_Hz, 30.0f);
  EXPECT_EQ(kept.emg_dB, 0.0f);
  EXPECT_EQ(kept.values.sqi_percent, 0.0f);
}

}  // namespace
