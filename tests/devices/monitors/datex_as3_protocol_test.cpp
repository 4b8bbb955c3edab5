#include "devices/monitors/datex_as3_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/monitors/datex_as3_records.h"

namespace {

using datex_test::Bytes;
using datex_test::PutGroup;
using datex_test::PutValues;

Bytes Hex(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) {
    out.push_back(static_cast<std::uint8_t>(b));
  }
  return out;
}

Bytes Zeros(std::size_t n) {
  return Bytes(n, 0);
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// A header-only record whose record time holds 0x7E and 0x7D; byte 10 (not read) sets the
// checksum: 0x28 + 0x02 + 0x7E + 0x7D + 0xFF + byte 10.
Bytes HeaderOnlyRecord(std::uint8_t byte10) {
  Bytes record = Join({Hex({0x28, 0x00, 0x00, 0x02, 0x00, 0x00, 0x7E, 0x7D, 0x00, 0x00, byte10}),
                       Zeros(7), Hex({0xFF}), Zeros(21)});
  return record;
}

TEST(DatexAS3ProtocolTest, RequestFrameCarriesTheLocalTimeFromTheRequestEpoch) {
  const platform::LocalDateTime local{2001, 10, 19, 12, 0, 0, 5};
  EXPECT_EQ(datex_as3::RequestTime(local), 1003489140u);
  const Bytes expected =
      Join({Hex({0x7E, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x07, 0xD0, 0x3B, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}),
            Zeros(18), Hex({0x01, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xB5, 0x7E})});
  EXPECT_EQ(datex_as3::BuildRequestFrame(1003489140u), expected);
}

TEST(DatexAS3ProtocolTest, RequestTimeCountsFromOneMinutePastOneOnNewYearsDay1970) {
  struct Case {
    platform::LocalDateTime local;
    std::uint32_t seconds;
  };
  const std::vector<Case> cases = {
      {{1970, 1, 1, 1, 1, 0, 4}, 0u},
      {{1970, 1, 1, 0, 0, 0, 4}, 0u},  // before the epoch: a clock set wrong
      {{1970, 1, 2, 1, 1, 0, 5}, 86400u},
      {{2000, 2, 29, 0, 0, 0, 2}, 951778740u},
      {{2038, 1, 19, 3, 14, 7, 2}, 2147479987u},
      {{2106, 2, 7, 7, 29, 15, 0}, 4294967295u},
      {{2106, 2, 7, 8, 30, 15, 0}, 4294967295u},  // beyond 32 bits
      {{0, 0, 0, 0, 0, 0, 0}, 0u},                // a time that could not be broken down
  };
  for (const Case& c : cases) {
    EXPECT_EQ(datex_as3::RequestTime(c.local), c.seconds) << c.local.year << "-" << c.local.month;
  }
}

TEST(DatexAS3ProtocolTest, FlagAndEscapeBytesAreEscapedOnSendingAndRestoredOnReceiving) {
  struct Case {
    std::uint8_t byte10;
    Bytes escapedChecksum;
  };
  // Checksums 0x7E and 0x7D are escaped as well.
  for (const Case& c :
       {Case{0x5A, Hex({0x7D, 0x5E})}, Case{0x59, Hex({0x7D, 0x5D})}, Case{0x00, Hex({0x24})}}) {
    const Bytes record = HeaderOnlyRecord(c.byte10);
    const Bytes wire = Join({Hex({0x7E, 0x28, 0x00, 0x00, 0x02, 0x00, 0x00, 0x7D, 0x5E, 0x7D, 0x5D,
                                  0x00, 0x00, c.byte10}),
                             Zeros(7), Hex({0xFF}), Zeros(21), c.escapedChecksum, Hex({0x7E})});
    EXPECT_EQ(datex_as3::BuildFrame(record), wire);

    const FrameScan scan = datex_as3::ScanFrame(wire);
    ASSERT_EQ(scan.verdict, FrameVerdict::kFrame);
    EXPECT_EQ(scan.length, wire.size() - 1);  // the closing flag may open the next frame
    datex_as3::RecordArea area{};
    const std::size_t length = datex_as3::UnescapeFrame(std::span(wire).first(scan.length), area);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(length)), record);
  }
}

TEST(DatexAS3ProtocolTest, FramerAnswersInvalidFrameOrNeedMore) {
  const Bytes good = datex_test::ToBytes(datex_test::Frame(HeaderOnlyRecord(0)));
  Bytes badSum = good;
  badSum[badSum.size() - 2] ^= 0x01;
  // 0x7D right before the closing flag: an escape cut off.
  Bytes cutEscape = Join({Bytes(good.begin(), good.end() - 2), Hex({0x7D, 0x7E})});
  // A checksum-correct frame of one byte: shorter than any record header.
  const Bytes tiny = Hex({0x7E, 0x05, 0x05, 0x7E});
  // 39 record bytes and their checksum.
  const Bytes shortRecord = Join({Hex({0x7E}), Zeros(40), Hex({0x7E})});
  const Bytes longest = Join({Hex({0x7E}), Zeros(1492)});
  const Bytes tooLong = Join({Hex({0x7E}), Zeros(1493)});
  struct Case {
    const char* name;
    Bytes bytes;
    FrameVerdict verdict;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"empty", {}, FrameVerdict::kNeedMore, 0},
      {"no flag first", Hex({0x31, 0x7E}), FrameVerdict::kInvalid, 0},
      {"flag alone", Hex({0x7E}), FrameVerdict::kNeedMore, 0},
      {"cut off", Bytes(good.begin(), good.end() - 1), FrameVerdict::kNeedMore, 0},
      {"whole", good, FrameVerdict::kFrame, good.size() - 1},
      {"wrong checksum", badSum, FrameVerdict::kInvalid, 0},
      {"escape cut by flag", cutEscape, FrameVerdict::kInvalid, 0},
      {"one byte", tiny, FrameVerdict::kInvalid, 0},
      {"short of a header", shortRecord, FrameVerdict::kInvalid, 0},
      {"area and checksum, no flag yet", longest, FrameVerdict::kNeedMore, 0},
      {"longer than the area", tooLong, FrameVerdict::kInvalid, 0},
  };
  for (const Case& c : cases) {
    const FrameScan scan = datex_as3::ScanFrame(c.bytes);
    EXPECT_EQ(scan.verdict, c.verdict) << c.name;
    EXPECT_EQ(scan.length, c.length) << c.name;
  }
}

TEST(DatexAS3ProtocolTest, FrameSearchStartsAtTheLastFlagOfTheFirstRun) {
  EXPECT_EQ(datex_as3::FrameStart(Hex({0x01, 0x02, 0x7E, 0x7E, 0x7E, 0x28, 0x7E})), 4u);
  EXPECT_EQ(datex_as3::FrameStart(Hex({0x7E, 0x28})), 0u);
  EXPECT_EQ(datex_as3::FrameStart(Hex({0x01, 0x7E, 0x7E})), 2u);
  EXPECT_EQ(datex_as3::FrameStart(Hex({0x01, 0x02, 0x03})), 3u);
  EXPECT_EQ(datex_as3::FrameStart(Bytes{}), 0u);
}

TEST(DatexAS3ProtocolTest, PhysiologicalSubrecordIsFoundByItsDescriptor) {
  using datex_as3::SubrecordSearch;
  const Bytes sub = datex_test::Subrecord({});
  const Bytes other(20, 0xAB);
  struct Case {
    const char* name;
    Bytes record;
    SubrecordSearch search;
  };
  const std::vector<Case> cases = {
      {"first descriptor", datex_test::Record(2, {{0, 1}}, sub), SubrecordSearch::kFound},
      {"behind another subrecord", datex_test::Record(3, {{0, 4}, {20, 1}}, Join({other, sub})),
       SubrecordSearch::kFound},
      {"none", datex_test::Record(2, {{0, 4}}, other), SubrecordSearch::kNone},
      {"after the end mark", datex_test::Record(2, {{0, 0xFF}, {0, 1}}, sub),
       SubrecordSearch::kNone},
      {"one byte short", datex_test::Record(2, {{0, 1}}, Bytes(sub.begin(), sub.end() - 1)),
       SubrecordSearch::kBeyondRecord},
      {"offset past the record", datex_test::Record(2, {{0, 1}, {0xFFFF, 1}}, sub),
       SubrecordSearch::kBeyondRecord},
  };
  for (const Case& c : cases) {
    datex_as3::PhysiologicalSubrecord found{};
    EXPECT_EQ(datex_as3::FindPhysiological(c.record, found), c.search) << c.name;
    if (c.search == SubrecordSearch::kFound) {
      EXPECT_EQ(Bytes(found.begin(), found.end()), sub) << c.name;
    } else {
      EXPECT_EQ(Bytes(found.begin(), found.end()), Bytes(278, 0)) << c.name;
    }
  }
}

TEST(DatexAS3ProtocolTest, EightDescriptorsAtMostAreRead) {
  const Bytes sub = datex_test::Subrecord({});
  // The body starts with what would be a ninth descriptor of a physiological subrecord.
  Bytes record =
      datex_test::Record(2, {{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}},
                         Join({Hex({0, 0, 1}), sub}));
  datex_as3::PhysiologicalSubrecord found{};
  EXPECT_EQ(datex_as3::FindPhysiological(record, found), datex_as3::SubrecordSearch::kNone);
}

datex_as3::PhysiologicalSubrecord ToSubrecord(const Bytes& bytes) {
  datex_as3::PhysiologicalSubrecord sub{};
  std::copy(bytes.begin(), bytes.end(), sub.begin());
  return sub;
}

TEST(DatexAS3ProtocolTest, VitalSignsAreScaledAndGatedByStatusBitsAndRange) {
  datex_test::Vitals v;
  v.nibpLabel = 0x20;
  datex_as3::VitalSigns read = datex_as3::ReadVitalSigns(ToSubrecord(datex_test::Subrecord(v)));
  EXPECT_TRUE(read.ecgValid);
  EXPECT_FLOAT_EQ(read.heartRate_per_min, 72.0f);
  EXPECT_TRUE(read.nibpValid);
  EXPECT_FLOAT_EQ(read.nibpSystolic_mmHg, 120.0f);
  EXPECT_FLOAT_EQ(read.nibpDiastolic_mmHg, 80.0f);
  EXPECT_FLOAT_EQ(read.nibpMean_mmHg, 93.0f);
  EXPECT_TRUE(read.nibpMeasuring);
  EXPECT_TRUE(read.spo2Valid);
  EXPECT_FLOAT_EQ(read.spo2_percent, 98.0f);
  EXPECT_TRUE(read.co2Valid);
  EXPECT_FLOAT_EQ(read.endTidalCo2_percent, 5.1f);

  struct Case {
    const char* name;
    datex_test::Vitals vitals;
    bool ecg, nibp, spo2, co2;
  };
  auto with = [](auto change) {
    datex_test::Vitals v;
    change(v);
    return v;
  };
  const std::vector<Case> cases = {
      {"ECG status bit 1 only", with([](auto& v) { v.ecgStatus = 2; }), false, true, true, true},
      {"NIBP status bit 0 only", with([](auto& v) { v.nibpStatus = 1; }), true, false, true, true},
      {"more status bits", with([](auto& v) { v.spo2Status = 0xF3; }), true, true, true, true},
      {"heart rate -32000", with([](auto& v) { v.heartRate = -32000; }), false, true, true, true},
      {"heart rate 300", with([](auto& v) { v.heartRate = 300; }), true, true, true, true},
      {"heart rate 301", with([](auto& v) { v.heartRate = 301; }), false, true, true, true},
      {"diastolic -32001", with([](auto& v) { v.diastolic = -32001; }), true, false, true, true},
      {"mean below 0", with([](auto& v) { v.mean = -1; }), true, false, true, true},
      {"systolic 300.01", with([](auto& v) { v.systolic = 30001; }), true, false, true, true},
      {"SpO2 100.01 %", with([](auto& v) { v.spo2 = 10001; }), true, true, false, true},
      {"CO2 -32767", with([](auto& v) { v.endTidalCo2 = -32767; }), true, true, true, false},
      {"CO2 status 0", with([](auto& v) { v.co2Status = 0; }), true, true, true, false},
  };
  for (const Case& c : cases) {
    read = datex_as3::ReadVitalSigns(ToSubrecord(datex_test::Subrecord(c.vitals)));
    EXPECT_EQ(read.ecgValid, c.ecg) << c.name;
    EXPECT_EQ(read.nibpValid, c.nibp) << c.name;
    EXPECT_EQ(read.spo2Valid, c.spo2) << c.name;
    EXPECT_EQ(read.co2Valid, c.co2) << c.name;
  }
}

// Every group with values of its own; the values that are not recorded hold 9999 and the bytes
// that are not read 0x99, so that neither may show up in the line.
TEST(DatexAS3ProtocolTest, DataColumnsFollowTheGroupTableWithTheirScales) {
  Bytes s(278, 0);
  for (std::size_t at : {0u, 1u, 2u, 3u, 275u, 272u, 273u}) {
    s[at] = 0x99;
  }
  PutGroup(s, 0, 0x3, 0x41, {72, -15, 20, 5, 9999});
  PutGroup(s, 58, 0, 0, {-32767, 0, 0, 0});
  PutGroup(s, 72, 0x3, 0x8020, {12000, 8000, 9300, 71});
  PutGroup(s, 86, 0x3, 0x5, {3690});
  PutGroup(s, 118, 0x1F, 0xC, {9800, 70, 55, 9999});
  PutGroup(s, 132, 0x3, 0, {510, 20, 12, 7600});
  PutGroup(s, 166, 0x12345678, 0xABCD, {120, 150, 110});
  PutGroup(s, 178, 0x3, 0, {12, 2000, 500, 9999, 5000, 4900, 4500, 9999});
  PutGroup(s, 200, 0x3, 0, {5200, 3700, 9999, 1200});
  PutGroup(s, 214, 0x3, 0, {950, 900, 0x1F});
  PutValues(s, 226, {73, 90, 55});
  for (std::size_t at = 4 + 232; at < 4 + 240; ++at) {
    s[at] = 0x99;
  }
  PutGroup(s, 254, 0x3, 0, {11000, 7000, 8500, 88});
  s[274] = 3;
  s[276] = 0x12;

  const std::string expected = std::string(",   3,41,72.00,-0.15, 0.20, 0.05") +  // ECG
                               ",   0, 0, 0.00, 0.00, 0.00, 0.00" +               // P1
                               ",   0, 0, 0.00, 0.00, 0.00, 0.00" +               // P2
                               ",   0, 0, 0.00, 0.00, 0.00, 0.00" +               // P3
                               ",   0, 0,-327.67, 0.00, 0.00, 0.00" +             // P4
                               ",   3,8020,120.00,80.00,93.00,71.00" +            // NIBP
                               ",   3, 5,36.90,   0, 0, 0.00,   0, 0, 0.00,   0, 0, 0.00" +
                               ",  1F, C,98.00,70.00,55.00" +                      // SpO2
                               ",   3, 0, 5.10, 0.20,12.00,760.00" +               // CO2
                               ",   0, 0, 0.00, 0.00,   0, 0, 0.00, 0.00" +        // O2, N2O
                               ",12345678,ABCD, 1.20, 1.50, 1.10" +                // agent
                               ",   3, 0,12.00,20.00, 5.00,500.00,490.00,45.00" +  // flow
                               ",   3, 0,5200.00,37.00,12.00" +                    // cardiac
                               ",   3, 0,95.00,90.00,1F" +                         // NMT
                               ",73.00,90.00,55.00" +                              // ECG 2
                               ",   0, 0, 0.00, 0.00, 0.00, 0.00" +                // P5
                               ",   3, 0,110.00,70.00,85.00,88.00" +               // P6
                               ",3,12,2";
  const std::string line = datex_as3::FormatDataColumns(ToSubrecord(s), 2);
  EXPECT_EQ(line, expected);
  EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')),
            datex_as3::kDataColumnCount);
}

TEST(DatexAS3ProtocolTest, HeaderLinesNameEveryDataColumn) {
  const std::string_view columns = datex_as3::kColumnLine;
  const std::string_view units = datex_as3::kUnitLine;
  // ",Time" and the 108 data columns.
  EXPECT_EQ(std::count(columns.begin(), columns.end(), ','), 109);
  EXPECT_EQ(std::count(units.begin(), units.end(), ','), 109);
  EXPECT_TRUE(
      columns.ends_with(",ECG2Hr,ECG2HrMax,ECG2HrMin,P5Stat,P5Lab,P5Sys,P5Dia,P5Mean,"
                        "P5Heart,P6Stat,P6Lab,P6Sys,P6Dia,P6Mean,P6Heart,Marker,"
                        "DriSublevel,RDriLevel\n"));
  EXPECT_TRUE(
      units.ends_with(",1/min,cmH2O,cmH20,ml,ml,ml/cmH2O,,,ml/min,Celsius,mmHg,,,%,%,,/"
                      "min,/min,/min,,,mmHg,mmHg,mmHg,1/min,,,mmHg,mmHg,mmHg,1/"
                      "min,,sublevel,level\n"));
}

}  // namespace
