// Random bytes against the AS/3 parser and driver: whatever the line carries, no call may crash,
// hang or let a value outside its measuring range reach the getters or a sample. The streams
// are seeded, so every run sees the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/monitors/datex_as3.h"
#include "devices/monitors/datex_as3_protocol.h"
#include "devices/monitors/datex_as3_records.h"
#include "platform/system_mode.h"
#include "testing/fake_serial_line.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace {

using datex_test::Bytes;

class RandomLine {
 public:
  explicit RandomLine(std::uint32_t seed) : random_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::uint8_t Byte() {
    // Flags and escapes far more often than on a real line, so that framing is tried hard.
    const int pick = Below(10);
    if (pick == 0) {
      return datex_as3::kFlag;
    }
    if (pick == 1) {
      return datex_as3::kEscape;
    }
    return static_cast<std::uint8_t>(Below(256));
  }
  std::string Garbage(int longest) {
    std::string bytes;
    const int n = Below(longest);
    for (int i = 0; i < n; ++i) {
      bytes.push_back(static_cast<char>(Byte()));
    }
    return bytes;
  }

  // A record that passes the checksum with any content: levels mostly readable, descriptors
  // mostly pointing at the physiological subrecord, random bytes around the values read.
  Bytes Record() {
    Bytes sub(datex_test::kSubrecordSize, 0);
    for (std::uint8_t& b : sub) {
      b = static_cast<std::uint8_t>(Below(256));
    }
    // Most groups valid with values in range, so that records get through to the session.
    if (Below(4) != 0) {
      datex_test::PutGroup(sub, datex_test::kEcg, 3, 0, {Below(301)});
    }
    if (Below(4) != 0) {
      const std::uint16_t label = Below(2) == 0 ? datex_as3::kNibpMeasuringBit : 0;
      datex_test::PutGroup(sub, datex_test::kNibp, 3, label,
                           {Below(30001), Below(30001), Below(30001)});
    }
    if (Below(4) != 0) {
      datex_test::PutGroup(sub, datex_test::kSpO2, 3, 0, {Below(10001)});
    }
    if (Below(4) != 0) {
      datex_test::PutGroup(sub, datex_test::kCo2, 3, 0, {Below(10001)});
    }
    const int prefix = Below(40);
    Bytes body(static_cast<std::size_t>(prefix), 0xA5);
    body.insert(body.end(), sub.begin(), sub.end());
    body.resize(body.size() + static_cast<std::size_t>(Below(40)), 0x5A);
    // Mostly the subrecord's own offset; else anywhere near it or anywhere at all.
    int offset = prefix;
    if (Below(4) == 0) {
      offset = Below(2) == 0 ? Below(65536) : prefix + Below(81) - 40;
    }
    const int level = Below(5) == 0 ? Below(256) : 2 + Below(2);
    const std::uint8_t type = Below(6) == 0 ? static_cast<std::uint8_t>(Below(256)) : 1;
    return datex_test::Record(level, {{static_cast<std::uint16_t>(offset), type}}, body);
  }

  // One piece of the stream: garbage, a record, a record cut off or with a byte changed.
  std::string Piece() {
    switch (Below(5)) {
      case 0:
        return Garbage(300);
      case 1: {
        std::string wire = datex_test::Frame(Record());
        return wire.substr(0, static_cast<std::size_t>(Below(static_cast<int>(wire.size()))));
      }
      case 2: {
        std::string wire = datex_test::Frame(Record());
        wire[static_cast<std::size_t>(Below(static_cast<int>(wire.size())))] =
            static_cast<char>(Byte());
        return wire;
      }
      default:
        return datex_test::Frame(Record());
    }
  }

 private:
  std::mt19937 random_;
};

bool InRange(float value, float highest) {
  return std::isfinite(value) && value >= 0.0f && value <= highest;
}

void ExpectReadingsInRange(const CDatexAS3& monitor, const std::string& where) {
  EXPECT_TRUE(InRange(monitor.GetHeartRate(), 300.0f)) << where;
  EXPECT_TRUE(InRange(monitor.GetNibpSystolic(), 300.0f)) << where;
  EXPECT_TRUE(InRange(monitor.GetNibpDiastolic(), 300.0f)) << where;
  EXPECT_TRUE(InRange(monitor.GetNibpMean(), 300.0f)) << where;
  EXPECT_TRUE(InRange(monitor.GetSpO2(), 100.0f)) << where;
  EXPECT_TRUE(InRange(monitor.GetEndTidalCO2(), 100.0f)) << where;
}

TEST(DatexAS3RobustnessTest, FramerAndRecordReaderSurviveRandomBytes) {
  RandomLine line(20011019);
  for (int round = 0; round < 3000; ++round) {
    std::string text = line.Piece() + line.Piece();
    text.insert(text.begin(), '\x7E');
    const Bytes bytes(text.begin(), text.end());
    const FrameScan scan = datex_as3::ScanFrame(bytes);
    if (scan.verdict != FrameVerdict::kFrame) {
      continue;
    }
    ASSERT_LT(scan.length, bytes.size());
    ASSERT_EQ(bytes[scan.length], datex_as3::kFlag);
    datex_as3::RecordArea area{};
    const std::size_t length = datex_as3::UnescapeFrame(std::span(bytes).first(scan.length), area);
    ASSERT_GE(length, datex_as3::kHeaderSize);
    ASSERT_LE(length, datex_as3::kRecordAreaSize);
    const std::span<const std::uint8_t> record(area.data(), length);
    datex_as3::PhysiologicalSubrecord sub{};
    if (datex_as3::FindPhysiological(record, sub) == datex_as3::SubrecordSearch::kFound) {
      const datex_as3::VitalSigns v = datex_as3::ReadVitalSigns(sub);
      EXPECT_TRUE(!v.ecgValid || InRange(v.heartRate_per_min, 300.0f));
      EXPECT_TRUE(!v.nibpValid ||
                  (InRange(v.nibpSystolic_mmHg, 300.0f) && InRange(v.nibpDiastolic_mmHg, 300.0f) &&
                   InRange(v.nibpMean_mmHg, 300.0f)));
      EXPECT_TRUE(!v.spo2Valid || InRange(v.spo2_percent, 100.0f));
      EXPECT_TRUE(!v.co2Valid || InRange(v.endTidalCo2_percent, 100.0f));
      EXPECT_FALSE(datex_as3::FormatDataColumns(sub, datex_as3::InterfaceLevel(record)).empty());
    }
  }
}

TEST(DatexAS3RobustnessTest, DriverSurvivesRandomStreamsAndReadsTheNextGoodRecord) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    testing_support::TempDir dir;
    testing_support::FakeSession session;
    platform::FakeSerialLineProvider lines;
    CDatexAS3 monitor(&lines, &session.Ui(), session.Clock());
    monitor.SetBaseFileName(dir.File("case"));
    monitor.OpenPortByNumber(3, 19200, 2, 8, 0, 0);
    session.QueueButton1(PromptId::kMonitorConnectionWarning);
    ASSERT_EQ(monitor.Connect(session), CMonitorDriver::kConnected);
    platform::FakeSerialLine& fake = lines.Line(3);

    RandomLine line(seed);
    int stored = 0;
    for (int poll = 0; poll < 4000; ++poll) {
      if (line.Below(3) == 0) {
        fake.QueueInput(line.Piece());
      }
      // Now and then the line falls silent for longer than a stuck frame may wait.
      session.Clock().Advance(line.Below(50) == 0 ? 1500 : 10);
      const std::uint16_t result = monitor.CheckForData(true, poll / 100);
      const std::string where = "seed " + std::to_string(seed) + " poll " + std::to_string(poll);
      ASSERT_TRUE(MonitorStatus::IsMonitorCode(monitor.GetMonitorStatus())) << where;
      ASSERT_LE(monitor.GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize) << where;
      ExpectReadingsInRange(monitor, where);
      if (result == CMonitorDriver::kNewValues) {
        ++stored;
        MonitorReadings sample;
        TakeAnaesthesiaSample(system_mode::kReal, monitor, {}, sample);
        EXPECT_TRUE(InRange(sample.nibpSystolic_mmHg, 300.0f)) << where;
        EXPECT_TRUE(InRange(sample.nibpDiastolic_mmHg, 300.0f)) << where;
        EXPECT_TRUE(InRange(sample.nibpMean_mmHg, 300.0f)) << where;
      } else {
        ASSERT_EQ(result, CDatexAS3::kNothingStored) << where;
      }
      if (poll % 500 == 0) {
        monitor.WriteDataLine(poll / 100);
      }
    }
    EXPECT_GT(stored, 0) << seed;

    // Whatever was left half-received is given up, and the next good record is read.
    datex_test::Vitals known;
    known.heartRate = 99;
    session.Clock().Advance(1100);
    monitor.CheckForData(true, 40);
    fake.QueueInput(datex_test::Frame(datex_test::PhysiologicalRecord(known)));
    std::uint16_t result = CDatexAS3::kNothingStored;
    for (int poll = 0; poll < 3 && result != CMonitorDriver::kNewValues; ++poll) {
      session.Clock().Advance(10);
      result = monitor.CheckForData(true, 41);
    }
    EXPECT_EQ(result, CMonitorDriver::kNewValues) << seed;
    EXPECT_FLOAT_EQ(monitor.GetHeartRate(), 99.0f) << seed;
  }
}

TEST(DatexAS3RobustnessTest, AnEndlessStreamWithoutFlagsNeverFillsTheBuffer) {
  testing_support::TempDir dir;
  testing_support::FakeSession session;
  platform::FakeSerialLineProvider lines;
  CDatexAS3 monitor(&lines, &session.Ui(), session.Clock());
  monitor.SetBaseFileName(dir.File("case"));
  monitor.OpenPortByNumber(3, 19200, 2, 8, 0, 0);
  session.QueueButton1(PromptId::kMonitorConnectionWarning);
  ASSERT_EQ(monitor.Connect(session), CMonitorDriver::kConnected);
  // A frame start followed by more bytes than any record: given up as soon as it is too long.
  lines.Line(3).QueueInput("\x7E" + std::string(20000, '\x11'));
  for (int poll = 0; poll < 10; ++poll) {
    session.Clock().Advance(10);
    EXPECT_EQ(monitor.CheckForData(true, 0), CDatexAS3::kNothingStored);
  }
  EXPECT_EQ(monitor.GetReceiveFreeCount(), CMonitorDriver::kReceiveBufferSize);
  EXPECT_EQ(lines.Line(3).InputQueued(), 0u);
  EXPECT_EQ(monitor.GetMonitorStatus(), MonitorStatus::kReceiveError);
}

}  // namespace
