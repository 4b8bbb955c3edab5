#include "session/replay/track_file_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/recording_user_interface.h"
#include "platform/version.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string kColumnLine = std::string(kVersionText) + ",RelativeTime,PlasmaConcentration\n";
const std::string kUnitsLine = ",seconds,ug/ml\n";

// A version-2 data line: `plasma` in column 2, 1.00 in columns 3-28, the state word C41.
std::string DataLine(const std::string& kind, int time, const std::string& plasma) {
  std::string line = kind + "," + std::to_string(time) + "," + plasma;
  for (int column = 3; column <= 28; ++column) {
    line += ", 1.00";
  }
  return line + ",C41,,,,,,,,,,,,,,,,,\n";
}

// A line as a checksummed file holds it, with a single line feed.
std::string Checked(const std::string& textWithLineBreak) {
  std::string line = textWithLineBreak.substr(0, textWithLineBreak.size() - 1);
  line.push_back('\t');
  line.push_back(static_cast<char>(CDataFile::Checksum(textWithLineBreak)));
  return line + "\n";
}

std::string Flipped(std::string line, std::size_t at) {
  line[at] = static_cast<char>(line[at] ^ 0x01);
  return line;
}

class TrackFileReaderTest : public ::testing::Test {
 protected:
  std::string WriteRecording(const std::vector<std::string>& lines,
                             const std::string& columnLine = kColumnLine) {
    const std::string name = dir.File("case.plr");
    CDataFile file(nullptr, name, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(columnLine);
    file.WriteLine(kUnitsLine);
    for (const std::string& line : lines) {
      file.WriteLine(line);
    }
    return name;
  }

  TempDir dir;
  TrackFileReader reader;
  TrackRecord record;
};

TEST_F(TrackFileReaderTest, ReadsARecordingWrittenByTheSession) {
  const std::string name = WriteRecording(
      {DataLine("Pump", 10, " 2.31"), "Msg,12,Incision \n", DataLine("CL", 13, " 2.40")});
  ASSERT_EQ(reader.Open(name), TrackFileReader::kOk);
  EXPECT_FLOAT_EQ(reader.Version(), 3.28f);
  EXPECT_EQ(reader.Layout(), TrackLayout::kVersion2);
  EXPECT_EQ(reader.ColumnLine(), kColumnLine.substr(0, kColumnLine.size() - 1));
  EXPECT_EQ(reader.UnitsLine(), ",seconds,ug/ml");

  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_EQ(record.kind, TrackRecordKind::kPump);
  EXPECT_EQ(record.time_s, 10);
  EXPECT_FLOAT_EQ(record.values.plasmaConcentration, 2.31f);
  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_EQ(record.kind, TrackRecordKind::kMessage);
  EXPECT_EQ(record.statusText, "Incision ");
  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_EQ(record.kind, TrackRecordKind::kClosedLoop);
  EXPECT_EQ(record.statusText, "CLCalc: ,,, BP: ,, BIS: ,, SEF: ,, MEF: ,, EMG: ,,,,,");
  EXPECT_EQ(reader.ReadRecord(record), TrackFileReader::kEndOfFile);
  EXPECT_EQ(reader.ReadRecord(record), TrackFileReader::kEndOfFile);
  EXPECT_EQ(reader.SkippedLineCount(), 0);
}

TEST_F(TrackFileReaderTest, SkipsEveryLineAReplayCannotUse) {
  std::string wrongChecksum = Checked(DataLine("Pump", 3, " 9.99"));
  wrongChecksum[wrongChecksum.size() - 2] ^= 0x01;
  const std::string name = dir.File("hand.plr");
  WriteFileBytes(name, Checked(std::string(CDataFile::kHeaderText) + "\n") + Checked(kColumnLine) +
                           Checked(kUnitsLine) + Checked(DataLine("Pump", 1, " 1.10")) +
                           wrongChecksum + Checked("Pump,, 1.00\n") +            // no time
                           Checked("Pump,4, 1.00, 2.00\n") +                     // missing fields
                           Checked(DataLine("Pump", 5, "abc")) +                 // not a number
                           Checked("Pump,6," + std::string(1000, '1') + "\n") +  // too long
                           Checked(DataLine("Pump", 7, " 1.70")) +
                           DataLine("Pump", 8, " 1.80").substr(0, 40));  // cut short
  ASSERT_EQ(reader.Open(name), TrackFileReader::kOk);
  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_EQ(record.time_s, 1);
  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_EQ(record.time_s, 7);
  EXPECT_FLOAT_EQ(record.values.plasmaConcentration, 1.7f);
  EXPECT_EQ(reader.ReadRecord(record), TrackFileReader::kEndOfFile);
  // The damaged and the cut line never reach the reader; the four others are counted.
  EXPECT_EQ(reader.SkippedLineCount(), 4);
  EXPECT_EQ(reader.LastSkipReason(), track_record::kLineTooLong);
}

// A line that fills the line buffer with its line break is read; one character more is not.
TEST_F(TrackFileReaderTest, LineFillingTheLineBufferIsTheLongestRead) {
  const std::size_t shortest = DataLine("Pump", 1, " 1.10").size();
  const auto padded = [shortest](int time, std::size_t size) {
    return DataLine("Pump", time, " 1.10" + std::string(size - shortest, ' '));
  };
  const std::string longest = padded(1, TrackFileReader::kLineBufferSize - 1);
  ASSERT_EQ(longest.size(), TrackFileReader::kLineBufferSize - 1);
  ASSERT_EQ(reader.Open(WriteRecording({longest, padded(2, TrackFileReader::kLineBufferSize)})),
            TrackFileReader::kOk);
  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_EQ(record.time_s, 1);
  EXPECT_FLOAT_EQ(record.values.plasmaConcentration, 1.1f);
  EXPECT_EQ(reader.ReadRecord(record), TrackFileReader::kEndOfFile);
  EXPECT_EQ(reader.LastSkipReason(), track_record::kLineTooLong);
}

TEST_F(TrackFileReaderTest, FirstLineWithoutVersionReadsTheOldLayout) {
  std::string old = "Pump,5";
  for (int i = 1; i <= 20; ++i) {
    old += ", 0.50";
  }
  const std::string name = WriteRecording({old + ",C1\n"}, ",RelativeTime,Plasma\n");
  ASSERT_EQ(reader.Open(name), TrackFileReader::kOk);
  EXPECT_EQ(reader.Version(), 0);
  EXPECT_EQ(reader.Layout(), TrackLayout::kVersion1);
  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_FALSE(record.HasVersion2Columns());
  EXPECT_EQ(record.systemMode, 0xC1u);
}

// A units line lost to its checksum leaves the first data line in its place: that line is a
// record, never a header.
TEST_F(TrackFileReaderTest, ALostUnitsLineTakesNoRecordWithIt) {
  const std::string name = dir.File("lost.plr");
  WriteFileBytes(name, Checked(std::string(CDataFile::kHeaderText) + "\n") + Checked(kColumnLine) +
                           Flipped(Checked(kUnitsLine), 2) +
                           Checked(DataLine("Pump", 10, " 2.31")));
  ASSERT_EQ(reader.Open(name), TrackFileReader::kOk);
  EXPECT_EQ(reader.DamagedHeaderLines(), 2);  // the short column line is not the known one
  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_EQ(record.time_s, 10);
  EXPECT_FLOAT_EQ(record.values.plasmaConcentration, 2.31f);
  EXPECT_EQ(reader.SkippedLineCount(), 0);
}

TEST_F(TrackFileReaderTest, RecordWaitsForTheReplayClock) {
  const std::string name =
      WriteRecording({DataLine("Pump", 30, " 1.00"), DataLine("Pump", 2000000000, " 2.00")});
  ASSERT_EQ(reader.Open(name), TrackFileReader::kOk);
  EXPECT_EQ(reader.NextRecordTime(0), 0);  // nothing read ahead yet
  EXPECT_EQ(reader.TakeDueRecord(0, record), TrackFileReader::kNotDue);
  EXPECT_TRUE(reader.HasPendingRecord());
  EXPECT_EQ(reader.NextRecordTime(0), 30);
  EXPECT_EQ(reader.TakeDueRecord(29, record), TrackFileReader::kNotDue);
  ASSERT_EQ(reader.TakeDueRecord(30, record), TrackFileReader::kOk);
  EXPECT_EQ(record.time_s, 30);
  EXPECT_FALSE(reader.HasPendingRecord());
  EXPECT_EQ(reader.NextRecordTime(31), 31);

  // A record far ahead is handed on as read: waiting for it, or jumping to it, is the loop's.
  EXPECT_EQ(reader.TakeDueRecord(31, record), TrackFileReader::kNotDue);
  EXPECT_EQ(reader.NextRecordTime(31), 2000000000);
  ASSERT_EQ(reader.ReadRecord(record), TrackFileReader::kOk);
  EXPECT_EQ(record.time_s, 2000000000);
  EXPECT_EQ(reader.TakeDueRecord(2000000000, record), TrackFileReader::kEndOfFile);
}

TEST_F(TrackFileReaderTest, OpenNamesWhatIsWrongWithTheFile) {
  platform::RecordingUserInterface ui;
  TrackFileReader shown(&ui);
  EXPECT_EQ(shown.Open(dir.File("missing.plr")), TrackFileReader::kCannotOpen);
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(reader.Open(""), TrackFileReader::kCannotOpen);
  EXPECT_EQ(reader.Open(dir.path().string()), TrackFileReader::kCannotOpen);

  const std::string plain = dir.File("plain.csv");
  WriteFileBytes(plain, kColumnLine + kUnitsLine);
  EXPECT_EQ(reader.Open(plain), TrackFileReader::kNotChecksummed);

  const std::string headerOnly = dir.File("header.plr");
  {
    CDataFile file(nullptr, headerOnly, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(kColumnLine);
  }
  EXPECT_EQ(reader.Open(headerOnly), TrackFileReader::kNotPlrData);
  EXPECT_FALSE(reader.IsOpen());

  // A PK report is checksummed too, but has no column line.
  const std::string report = dir.File("case.pk");
  {
    CDataFile file(nullptr, report, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine("PELORAN application PK file\n");
    file.WriteLine("Revision:  Version 3.28 -  19th of october 2001\n");
    file.WriteLine("Subject:   Anna\n");
  }
  EXPECT_EQ(reader.Open(report), TrackFileReader::kNotPlrData);
  EXPECT_EQ(reader.Version(), -1);
}

}  // namespace
