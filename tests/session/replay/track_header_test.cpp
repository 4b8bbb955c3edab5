#include "session/replay/track_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "files/session_data_file.h"
#include "platform/version.h"

namespace {

using track_header::ReadHeader;

const std::string kColumns =
    std::string(kVersionText) + std::string(CSessionDataFile::kColumnNames);
const std::string kUnits(CSessionDataFile::kUnitsLine);

std::string Flipped(std::string line, std::size_t at, unsigned char bit = 0x80) {
  line[at] = static_cast<char>(line[at] ^ bit);
  return line;
}

// Which version a header is read in, what counts as damaged, and what is restored.
TEST(TrackHeader, EveryDamageIsSaidAndNoneChangesTheLayout) {
  const std::string old = "Version 1.50 -  early,RelativeTime";
  const struct {
    const char* what;
    std::optional<std::string> column;
    std::optional<std::string> units;
    bool readable;
    float version;
    bool columnDamaged;
    bool unitsDamaged;
  } cases[] = {
      {"intact", kColumns, kUnits, true, 3.28f, false, false},
      {"bit 7 in the version word", Flipped(kColumns, 1), kUnits, true, 3.28f, true, false},
      {"bit 7 in the version number", Flipped(kColumns, 8), kUnits, true, 3.28f, true, false},
      {"bit 7 in a column name", Flipped(kColumns, kColumns.size() - 3), kUnits, true, 3.28f, true,
       false},
      {"column line lost, units known", std::nullopt, kUnits, true, 3.28f, true, false},
      {"bit 7 in the units", kColumns, Flipped(kUnits, 2), true, 3.28f, false, true},
      {"units lost", kColumns, std::nullopt, true, 3.28f, false, true},
      {"intact but not the known line", kColumns + ",extra", kUnits, true, 3.28f, true, false},
      {"old version intact", old, ",seconds,ug/ml", true, 1.5f, false, false},
      {"old version, damage after the number", Flipped(old, 18), ",seconds", true, 1.5f, true,
       false},
      {"old version, damaged digit", Flipped(old, 11), ",seconds", false, 0, false, false},
      {"old version, damaged word", Flipped(old, 2), ",seconds", false, 0, false, false},
      {"both lines lost", std::nullopt, std::nullopt, false, 0, false, false},
      {"column line lost, units unknown", std::nullopt, ",seconds,ug/ml", false, 0, false, false},
      {"no version named, intact", ",RelativeTime,Plasma", ",seconds", true, 0, false, false},
  };
  for (const auto& c : cases) {
    const track_header::HeaderReading header = ReadHeader(c.column, c.units);
    ASSERT_EQ(header.readable, c.readable) << c.what;
    if (!c.readable) {
      continue;
    }
    EXPECT_FLOAT_EQ(header.version, c.version) << c.what;
    EXPECT_EQ(header.columnLineDamaged, c.columnDamaged) << c.what;
    EXPECT_EQ(header.unitsLineDamaged, c.unitsDamaged) << c.what;
    if (c.version == 3.28f && c.column != kColumns + ",extra") {
      EXPECT_EQ(header.columnLine, kColumns) << c.what;  // restored as written
      EXPECT_EQ(header.unitsLine, kUnits) << c.what;
    }
  }
}

TEST(TrackHeader, WhatStandsInAHeaderLinesPlaceIsKnown) {
  using track_header::LineKind;
  const struct {
    std::string line;
    LineKind kind;
  } cases[] = {
      {kColumns, LineKind::kColumnLine},
      {Flipped(kColumns, 20), LineKind::kColumnLine},
      {"Version 2.50 -  older,Rel\xe1tiveTime,PlasmaConcentration", LineKind::kColumnLine},
      {kUnits, LineKind::kUnitsLine},
      {Flipped(kUnits, 3), LineKind::kUnitsLine},
      {"Pump,10, 1.00", LineKind::kDataLine},
      {"Msg,12,Incision ", LineKind::kDataLine},
      {"PELORAN application PK file", LineKind::kOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(track_header::KindOfLine(c.line), c.kind) << c.line;
  }
}

TEST(TrackHeader, TheWarningNamesTheLinesAndTheLayout) {
  EXPECT_EQ(track_header::DamageText(ReadHeader(kColumns, kUnits)), "");
  EXPECT_EQ(track_header::DamageText(ReadHeader(Flipped(kColumns, 1), std::nullopt)),
            "The column-name and units lines of the recording are damaged: its records are read "
            "in the layout of version 3.28");
  EXPECT_EQ(track_header::DamageText(ReadHeader(kColumns, Flipped(kUnits, 1))),
            "The units line of the recording is damaged: its records are read in the layout of "
            "version 3.28");
}

}  // namespace
