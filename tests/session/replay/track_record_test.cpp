#include "session/replay/track_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/record_layout.h"
#include "platform/version.h"

namespace {

using track_record::ParseTrackRecord;

constexpr float kVersion = 3.28f;

// The 47 columns of a line as the session writes it: kind, time, columns 2-28 each holding
// its column number + 0.25 in "%5.2f", the state word C41 and the 17 closed-loop columns.
std::vector<std::string> Columns(const std::string& kind, int time) {
  std::vector<std::string> columns = {kind, std::to_string(time)};
  for (int column = 2; column <= 28; ++column) {
    char value[16];
    std::snprintf(value, sizeof value, "%5.2f", column + 0.25);
    columns.push_back(value);
  }
  columns.push_back("C41");
  columns.resize(47);
  return columns;
}

std::string Join(const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    line += (i == 0 ? "" : ",") + columns[i];
  }
  return line + "\r\n";
}

std::string WithColumn(std::size_t column, const std::string& text) {
  std::vector<std::string> columns = Columns("Pump", 125);
  columns[column] = text;
  return Join(columns);
}

TEST(TrackRecord, Version328LineRestoresAll27Values) {
  TrackRecord record;
  ASSERT_EQ(ParseTrackRecord(Join(Columns("Pump", 125)), kVersion, record), track_record::kOk);
  EXPECT_EQ(record.kind, TrackRecordKind::kPump);
  EXPECT_EQ(record.time_s, 125);
  EXPECT_TRUE(record.HasVersion2Columns());
  EXPECT_EQ(record.systemMode, 0xC41u);
  EXPECT_EQ(record.ViewCode(), 0xEA);
  EXPECT_TRUE(record.statusText.empty());
  const SessionLineValues& v = record.values;
  const float expected[27] = {v.plasmaConcentration,
                              v.effectConcentration,
                              v.infRate,
                              v.bolusToGo,
                              v.volumeInfused,
                              v.sef,
                              v.mef,
                              v.bis,
                              v.sqi,
                              v.emg,
                              v.anemonIndex,
                              v.anemonTrend,
                              v.heartRate,
                              v.nibpSys,
                              v.nibpMean,
                              v.nibpDia,
                              v.saturation,
                              v.etCO2,
                              record.plasmaTarget,
                              record.effectTarget,
                              v.bpTarget,
                              v.bisTarget,
                              v.sefTarget,
                              v.mefTarget,
                              v.emgTarget,
                              record.unused[0],
                              record.unused[1]};
  for (int column = 2; column <= 28; ++column) {
    EXPECT_FLOAT_EQ(expected[column - 2], column + 0.25f) << "column " << column;
  }
}

TEST(TrackRecord, OlderVersionReadsTheTwentyValueLayout) {
  // Time, 20 values (value i holds i + 0.5), state word.
  std::string line = "Pump,7";
  for (int i = 1; i <= 20; ++i) {
    line += "," + std::to_string(i) + ".5";
  }
  line += ",1A1\n";
  TrackRecord record;
  ASSERT_EQ(ParseTrackRecord(line, 1.5f, record), track_record::kOk);
  EXPECT_FALSE(record.HasVersion2Columns());
  EXPECT_EQ(record.systemMode, 0x1A1u);
  const SessionLineValues& v = record.values;
  EXPECT_FLOAT_EQ(v.plasmaConcentration, 1.5f);
  EXPECT_FLOAT_EQ(v.bis, 8.5f);
  EXPECT_FLOAT_EQ(v.heartRate, 9.5f);
  EXPECT_FLOAT_EQ(v.etCO2, 14.5f);
  EXPECT_FLOAT_EQ(record.plasmaTarget, 15.5f);
  EXPECT_FLOAT_EQ(record.effectTarget, 16.5f);
  EXPECT_FLOAT_EQ(v.mefTarget, 20.5f);
  EXPECT_EQ(v.sqi, 0);
  EXPECT_EQ(v.emg, 0);
  EXPECT_EQ(v.emgTarget, 0);

  // The same line read as a version-2 file lacks 7 values before its state word.
  EXPECT_EQ(ParseTrackRecord(line, 2.0f, record), track_record::kMissingField);
}

TEST(TrackRecord, MessageCarriesTheLineAfterItsTimeColumn) {
  std::vector<std::string> columns = Columns("Msg", 40);
  columns[record_layout::kMessageColumn] = "Coagulation ";
  const std::string line = Join(columns);
  TrackRecord record;
  ASSERT_EQ(ParseTrackRecord(line, kVersion, record), track_record::kOk);
  EXPECT_EQ(record.kind, TrackRecordKind::kMessage);
  EXPECT_EQ(record.time_s, 40);
  EXPECT_EQ(record.ViewCode(), 0);
  EXPECT_EQ(record.statusText, line.substr(7, line.size() - 9));
  EXPECT_EQ(record.statusText.substr(record.statusText.size() - 13), ",Coagulation ");

  // A message about the pump or the controller stays a message.
  for (const std::string text : {"Pump paused", "CLCalc: S=2.00"}) {
    ASSERT_EQ(ParseTrackRecord("Msg,41," + text + "\n", kVersion, record), track_record::kOk);
    EXPECT_EQ(record.kind, TrackRecordKind::kMessage) << text;
    EXPECT_EQ(record.statusText, text);
  }
}

TEST(TrackRecord, ClosedLoopRecordBuildsTheCalculationText) {
  std::vector<std::string> columns = Columns("CL", 300);
  const std::vector<std::string> controller = {"3.50", "0.00", "S",    "0.00", "0.00", "3.50",
                                               "1.00", "0.10", "0.20", "0.30", "0.40", "0.50",
                                               "0.60", "",     "",     "",     ""};
  std::copy(controller.begin(), controller.end(), columns.begin() + 30);
  TrackRecord record;
  ASSERT_EQ(ParseTrackRecord(Join(columns), kVersion, record), track_record::kOk);
  EXPECT_EQ(record.kind, TrackRecordKind::kClosedLoop);
  EXPECT_EQ(record.ViewCode(), 0xEA);
  EXPECT_FLOAT_EQ(record.values.bis, 9.25f);
  EXPECT_EQ(record.statusText,
            "CLCalc: 3.50,0.00,S, BP: 0.00,0.00, BIS: 3.50,1.00, SEF: 0.10,0.20, MEF: 0.30,0.40,"
            " EMG: 0.50,0.60,,,,");

  columns[record_layout::kMessageColumn] = std::string(300, 'x');
  ASSERT_EQ(ParseTrackRecord(Join(columns), kVersion, record), track_record::kOk);
  EXPECT_EQ(record.statusText.size(), 199u);

  // Without the controller's columns the line is no closed-loop record, even when it ends
  // just before the EMG column.
  columns.resize(41);
  EXPECT_EQ(ParseTrackRecord(Join(columns), kVersion, record), track_record::kMissingField);
  columns.resize(38);
  EXPECT_EQ(ParseTrackRecord(Join(columns), kVersion, record), track_record::kMissingField);
}

TEST(TrackRecord, TargetIsThePlasmaTargetElseTheEffectSiteTarget) {
  const struct {
    std::string plasma, effect;
    float target;
  } cases[] = {
      {" 2.50", "", 2.5f},   {"", " 3.00", 3.0f},      {"", "", 0},
      {" 0.00", " 0.00", 0}, {" 0.00", "1.25", 1.25f},
  };
  for (const auto& c : cases) {
    std::vector<std::string> columns = Columns("Pump", 1);
    columns[record_layout::kPlasmaTargetColumn] = c.plasma;
    columns[record_layout::kEffectTargetColumn] = c.effect;
    TrackRecord record;
    ASSERT_EQ(ParseTrackRecord(Join(columns), kVersion, record), track_record::kOk);
    EXPECT_FLOAT_EQ(record.TargetConcentration(), c.target) << c.plasma << "|" << c.effect;
  }
}

TEST(TrackRecord, FieldsAreReadAsTheirScanFormatsReadThem) {
  const struct {
    std::string line;
    int result;
    std::int32_t time = 0;
    float plasma = 0;
    std::uint32_t systemMode = 0;
  } cases[] = {
      {WithColumn(1, " 125"), track_record::kOk, 125, 2.25f, 0xC41},
      {WithColumn(1, "+7"), track_record::kOk, 7, 2.25f, 0xC41},
      {WithColumn(1, "-3"), track_record::kOk, -3, 2.25f, 0xC41},
      {WithColumn(1, "12.5"), track_record::kOk, 12, 2.25f, 0xC41},
      {WithColumn(2, ""), track_record::kOk, 125, 0, 0xC41},
      {WithColumn(2, "-1.00"), track_record::kOk, 125, -1, 0xC41},
      {WithColumn(2, "2.31xyz"), track_record::kOk, 125, 2.31f, 0xC41},
      {WithColumn(2, "+1e1"), track_record::kOk, 125, 10, 0xC41},
      {WithColumn(29, "0xc65"), track_record::kOk, 125, 2.25f, 0xC65},
      {WithColumn(29, " 1041"), track_record::kOk, 125, 2.25f, 0x1041},
      {WithColumn(29, "FFFFFFFF"), track_record::kOk, 125, 2.25f, 0xFFFFFFFF},
      {"Pump\n", track_record::kNoTime},
      {WithColumn(1, ""), track_record::kNoTime},
      {WithColumn(1, "abc"), track_record::kNoTime},
      {WithColumn(1, "+-7"), track_record::kNoTime},
      {WithColumn(1, "2147483648"), track_record::kNoTime},
      {WithColumn(0, ""), track_record::kUnknownKind},
      {WithColumn(0, "Note"), track_record::kUnknownKind},
      {"Pump,5\n", track_record::kMissingField},
      {"Pump,5, 1.00, 2.00\n", track_record::kMissingField},
      {WithColumn(2, "abc"), track_record::kNotANumber},
      {WithColumn(2, " "), track_record::kNotANumber},
      {WithColumn(2, "nan"), track_record::kNotANumber},
      {WithColumn(2, "inf"), track_record::kNotANumber},
      {WithColumn(2, "1e39"), track_record::kNotANumber},
      {WithColumn(28, "x"), track_record::kNotANumber},
      {WithColumn(29, ""), track_record::kBadSystemMode},
      {WithColumn(29, "-41"), track_record::kBadSystemMode},
      {WithColumn(29, "G41"), track_record::kBadSystemMode},
      {WithColumn(29, "100000000"), track_record::kBadSystemMode},
  };
  for (const auto& c : cases) {
    TrackRecord record;
    EXPECT_EQ(ParseTrackRecord(c.line, kVersion, record), c.result) << c.line;
    if (c.result == track_record::kOk) {
      EXPECT_EQ(record.time_s, c.time) << c.line;
      EXPECT_FLOAT_EQ(record.values.plasmaConcentration, c.plasma) << c.line;
      EXPECT_EQ(record.systemMode, c.systemMode) << c.line;
    }
  }
  // The line ends right after the last value: no state word.
  std::vector<std::string> columns = Columns("Pump", 1);
  columns.resize(29);
  TrackRecord record;
  EXPECT_EQ(ParseTrackRecord(Join(columns), kVersion, record), track_record::kMissingField);
}

TEST(TrackRecord, VersionOfTheColumnNameLine) {
  const struct {
    std::string line;
    float version;
  } cases[] = {
      {std::string(kVersionText) + ",RelativeTime,PlasmaConcentration\n", 3.28f},
      {"Version 1.5,RelativeTime", 1.5f},
      {"Version  2x", 2.0f},
      {"Old Version 1.2", 1.2f},
      {",RelativeTime,PlasmaConcentration", 0},
      {"Version ", 0},
      {"Version abc", 0},
      {"Version nan", 0},
      {"Version", 0},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(track_record::TrackVersionOf(c.line), c.version) << c.line;
  }
  EXPECT_EQ(track_record::LayoutForVersion(0), TrackLayout::kVersion1);
  EXPECT_EQ(track_record::LayoutForVersion(1.99f), TrackLayout::kVersion1);
  EXPECT_EQ(track_record::LayoutForVersion(2.0f), TrackLayout::kVersion2);
}

TEST(TrackRecord, MangledLinesNeverGiveANonFiniteValue) {
  const std::string lines[] = {Join(Columns("Pump", 125)), Join(Columns("CL", 126)),
                               Join(Columns("Msg", 127))};
  const std::string alphabet = "0123456789,.-+eExXnaNIfF \t\r\n\0CLPumpMsg";
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string line = lines[round % 3];
    for (int edit = 0; edit < 1 + round % 6; ++edit) {
      const std::size_t at = random() % (line.size() + 1);
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        case 1:
          line.erase(at, 1 + random() % 8);
          break;
        default:
          line[std::min(at, line.size() - 1)] = c;
          break;
      }
      if (line.empty()) {
        line = ",";
      }
    }
    TrackRecord record;
    if (ParseTrackRecord(line, round % 2 == 0 ? kVersion : 1.0f, record) != track_record::kOk) {
      continue;
    }
    const SessionLineValues& v = record.values;
    for (const float value : {v.plasmaConcentration, v.bis, record.plasmaTarget,
                              record.effectTarget, v.mefTarget, record.unused[1]}) {
      ASSERT_TRUE(std::isfinite(value)) << line;
    }
    ASSERT_LE(record.statusText.size(), record.kind == TrackRecordKind::kClosedLoop
                                            ? TrackRecord::kStatusTextLimit
                                            : line.size())
        << line;
  }
}

}  // namespace
