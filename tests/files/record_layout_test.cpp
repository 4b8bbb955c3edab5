#include "files/record_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using record_layout::kColumns;

// The header lines of every recording this system has written, as they stand in the files.
constexpr std::string_view kWrittenColumnNames =
    ",RelativeTime,PlasmaConcentration,EffectConcentration,InfRate,BolusToGo,VolumeInfused,"
    "SEF,MEF,BIS,SQI,EMG,Anemon I index,Anemon I trend,HeartRate,NIBPSys,NIBPMean,NIBPDia,"
    "Saturation,EtCO2,CPlasmaTarget,CEffectTarget,BPTarget,BISTarget,SEFTarget,MEFTarget,"
    "EMGTarget,unused,unused,SystemMode,Des,Diffactor,ControllerType,BPDes,BPWeight,BISDes,"
    "BISWeight,SEFDes,SEFWeight,MEFDes,MEFWeight,EMGDes,EMGWeight,unused,unused,unused,unused";
constexpr std::string_view kWrittenUnitsLine =
    ",seconds,ug/ml,ug/ml,ml/h,mls,mls,Hz,Hz,Units,%,%,,,1/min,mmHg,mmHg,mmHg,%,%,ug/ml,ug/ml,"
    "mmHg,%,Hz,Hz,%,unused,unused,Hex,ug/ml,Rel,Type,ug/ml,Rel,ug/ml,Rel,ug/ml,Rel,ug/ml,Rel,%,"
    "Rel,unused,Rel,unused,Rel";

TEST(RecordLayout, HeaderLinesAreTheOnesRecordingsHold) {
  EXPECT_EQ(record_layout::kColumnNames, kWrittenColumnNames);
  EXPECT_EQ(record_layout::kUnitsLine, kWrittenUnitsLine);
}

std::vector<std::string> NamesOf(const auto& indices) {
  std::vector<std::string> names;
  for (const std::size_t index : indices) {
    names.emplace_back(kColumns[index].name);
  }
  return names;
}

// Files below version 2.0 hold 20 values after the time and then the state word; from 2.0 on
// columns 2 to 29 stand in the order of the column-name line.
TEST(RecordLayout, BothLayoutsListTheirColumnsInOrder) {
  const std::vector<std::string> older = {"PlasmaConcentration",
                                          "EffectConcentration",
                                          "InfRate",
                                          "BolusToGo",
                                          "VolumeInfused",
                                          "SEF",
                                          "MEF",
                                          "BIS",
                                          "HeartRate",
                                          "NIBPSys",
                                          "NIBPMean",
                                          "NIBPDia",
                                          "Saturation",
                                          "EtCO2",
                                          "CPlasmaTarget",
                                          "CEffectTarget",
                                          "BPTarget",
                                          "BISTarget",
                                          "SEFTarget",
                                          "MEFTarget",
                                          "SystemMode"};
  EXPECT_EQ(NamesOf(record_layout::ValueColumnsOf<record_layout::kVersion1>()), older);

  const auto current = record_layout::ValueColumnsOf<record_layout::kVersion2>();
  ASSERT_EQ(current.size(), 28u);
  for (std::size_t k = 0; k < current.size(); ++k) {
    EXPECT_EQ(current[k], k + 2);
  }
}

// A replay takes these from a record; an older file has no SQI, EMG and analgesia columns.
TEST(RecordLayout, MeasuredColumnsAreTheModelPumpAndMonitorValues) {
  const std::vector<std::string> older = {"PlasmaConcentration",
                                          "EffectConcentration",
                                          "InfRate",
                                          "BolusToGo",
                                          "VolumeInfused",
                                          "SEF",
                                          "MEF",
                                          "BIS",
                                          "HeartRate",
                                          "NIBPSys",
                                          "NIBPMean",
                                          "NIBPDia",
                                          "Saturation",
                                          "EtCO2"};
  EXPECT_EQ(NamesOf(record_layout::MeasuredColumnsOf<record_layout::kVersion1>()), older);

  const auto current = record_layout::MeasuredColumnsOf<record_layout::kVersion2>();
  ASSERT_EQ(current.size(), 18u);
  EXPECT_EQ(current.front(), record_layout::IndexOf("PlasmaConcentration"));
  EXPECT_EQ(current.back(), record_layout::IndexOf("EtCO2"));
}

TEST(RecordLayout, NamedColumnsStandWhereTheLineHasThem) {
  EXPECT_EQ(record_layout::kKindColumn, 0u);
  EXPECT_EQ(record_layout::kTimeColumn, 1u);
  EXPECT_EQ(record_layout::IndexOf("InfRate"), 4u);
  EXPECT_EQ(record_layout::IndexOf("BIS"), 9u);
  EXPECT_EQ(record_layout::kPlasmaTargetColumn, 20u);
  EXPECT_EQ(record_layout::kEffectTargetColumn, 21u);
  EXPECT_EQ(record_layout::IndexOf("unused"), 27u);
  EXPECT_EQ(record_layout::kSystemModeColumn, 29u);
  EXPECT_EQ(record_layout::kFirstControllerColumn, 30u);
  EXPECT_EQ(record_layout::IndexOf("EMGDes"), 41u);
  EXPECT_EQ(record_layout::kMessageColumn, 46u);
  EXPECT_EQ(record_layout::IndexOf("NoSuchColumn"), record_layout::kColumnCount);
}

}  // namespace
