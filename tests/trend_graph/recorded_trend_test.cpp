#include "ui/trend_graph/recorded_trend.h"

#include <gtest/gtest.h>

#include "trend_graph/recording_fixture.h"

namespace {

using testing_support::TempDir;

TEST(RecordedTrend, DataLinesBecomeSamplesAndSkippedLinesAreCounted) {
  TempDir dir;
  const std::string path = trend_test::WriteCaseRecording(dir);
  CRecordedTrend recording;
  ASSERT_EQ(recording.Load(path), TrackFileReader::kOk);
  // 61 data lines ("Pump" and one "CL"); the message adds no sample.
  ASSERT_EQ(recording.Samples().size(), 61u);
  EXPECT_EQ(recording.DamagedLineCount(), 2);  // the checksum failure and the cut-off line
  EXPECT_EQ(recording.UnusableLineCount(), 1);
  EXPECT_EQ(recording.SkippedLineCount(), 3);
  EXPECT_EQ(recording.NewestSampleTime(), 600);
  EXPECT_EQ(recording.ConcentrationUnit(), "ug");

  const SampleRecord& at200 = recording.Samples()[20];
  EXPECT_EQ(at200.time, 200);
  EXPECT_FLOAT_EQ(at200[SampleRecord::kPlasma], 3.0f);
  EXPECT_FLOAT_EQ(at200[SampleRecord::kEffectSite], 0.9f);
  EXPECT_FLOAT_EQ(at200[SampleRecord::kBis], 76.0f);
  EXPECT_FLOAT_EQ(at200[SampleRecord::kNibpMean], 85.0f);
  EXPECT_FLOAT_EQ(at200[SampleRecord::kAnalgesiaIndex], -1.0f);
  EXPECT_FLOAT_EQ(at200[SampleRecord::kTarget], 4.0f);
  EXPECT_FLOAT_EQ(at200[SampleRecord::kBisTarget], 50.0f);
  EXPECT_FLOAT_EQ(recording.Samples()[27][SampleRecord::kBis], 0.0f);  // the dropout at 4:30

  std::vector<SampleRecord> window;
  recording.CopySamplesFrom(455, window);
  ASSERT_EQ(window.size(), 16u);  // 4:50 (the first one before) up to 10:00
  EXPECT_EQ(window.front().time, 450);
}

TEST(RecordedTrend, AChosenSecondKeepsOnlyTheSamplesUpToIt) {
  TempDir dir;
  const std::string path = trend_test::WriteCaseRecording(dir);
  CRecordedTrend recording;
  ASSERT_EQ(recording.Load(path, 305), TrackFileReader::kOk);
  EXPECT_EQ(recording.Samples().size(), 31u);
  EXPECT_EQ(recording.NewestSampleTime(), 300);
  EXPECT_EQ(recording.SkippedLineCount(), 3);  // counted over the whole file all the same
}

TEST(RecordedTrend, FilesThatAreNoRecordingsAreRefused) {
  TempDir dir;
  const std::string plain = dir.File("plain.csv");
  testing_support::WriteFileBytes(plain, trend_test::kColumnLine + trend_test::kUnitsLine);
  const std::string headerOnly = dir.File("header.plr");
  {
    CDataFile file(nullptr, headerOnly, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(trend_test::kColumnLine);
  }
  CRecordedTrend recording;
  EXPECT_EQ(recording.Load(dir.File("missing.plr")), TrackFileReader::kCannotOpen);
  EXPECT_EQ(recording.Load(dir.path().string()), TrackFileReader::kCannotOpen);
  EXPECT_EQ(recording.Load(plain), TrackFileReader::kNotChecksummed);
  EXPECT_EQ(recording.Load(headerOnly), TrackFileReader::kNotPlrData);
  EXPECT_TRUE(recording.Samples().empty());
}

TEST(RecordedTrend, TheConcentrationUnitComesFromTheUnitsLine) {
  EXPECT_EQ(CRecordedTrend::UnitOfUnitsLine(trend_test::kUnitsLine), "ug");
  EXPECT_EQ(CRecordedTrend::UnitOfUnitsLine(",seconds,ng/ml,ng/ml"), "ng");
  EXPECT_EQ(CRecordedTrend::UnitOfUnitsLine(",seconds"), "");
  EXPECT_EQ(CRecordedTrend::UnitOfUnitsLine(",seconds,mmHg,"), "");
}

}  // namespace
