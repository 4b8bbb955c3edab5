// The monitor emulators: what each sends, read back with the project's protocol decoders, and
// the first bytes of each frame pinned by hand from the frame layouts.
#include <gtest/gtest.h>

#include "devices/monitors/anemon_protocol.h"
#include "devices/monitors/aspect_a1000_protocol.h"
#include "devices/monitors/aspect_a2000_protocol.h"
#include "devices/monitors/datex_as3_protocol.h"
#include "devsim/anemon_emulator.h"
#include "devsim/aspect_a1000_emulator.h"
#include "devsim/aspect_a2000_emulator.h"
#include "devsim/datex_as3_emulator.h"
#include "devsim/emulator_test_support.h"

namespace {

using devsim_test::RunFor;
using devsim_test::SetupWith;
using Bytes = std::vector<std::uint8_t>;

Bytes Head(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(),
               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

// ---- A-1000

TEST(A1000Emulator, StreamsProcessedFramesOfEitherRevision) {
  struct Case {
    std::string revision;
    Bytes head;  // sync, type 5, two bytes not read, the revision
    std::size_t sefVariable;
  };
  const Case cases[] = {
      {"3.12", {0xAB, 0x05, 0x00, 0x00, 0x33, 0x2E, 0x31, 0x32}, 17},
      {"2.51", {0xAB, 0x05, 0x00, 0x00, 0x32, 0x2E, 0x35, 0x31}, 18},
  };
  for (const Case& c : cases) {
    devsim::CAspectA1000Emulator monitor(
        SetupWith({"revision=" + c.revision, "bis=62.5", "sef=13.25", "artefact12=512"}));
    const Bytes frame = RunFor(monitor, 0, 990);
    ASSERT_EQ(frame.size(), 634u) << c.revision;
    EXPECT_EQ(Head(frame, 8), c.head);
    const aspect_a1000::Scan scan = aspect_a1000::ScanFrame(frame);
    EXPECT_EQ(scan.verdict, aspect_a1000::Verdict::kFrame);
    const aspect_a1000::ProcessedFrame decoded = aspect_a1000::DecodeProcessedFrame(frame);
    // BIS is variable 21 in both revisions.
    EXPECT_FLOAT_EQ(aspect_a1000::CombinedValue(decoded, 21), 62.5f);
    EXPECT_FLOAT_EQ(aspect_a1000::CombinedValue(decoded, c.sefVariable), 13.25f);
    EXPECT_EQ(decoded.artefacts[aspect_a1000::kChannel12], 512u);
    EXPECT_EQ(decoded.artefacts[aspect_a1000::kChannel34], 0u);
  }
}

TEST(A1000Emulator, OneFrameEachIntervalWithValuesFromTheScript) {
  devsim::CAspectA1000Emulator monitor(SetupWith({}, {}, "0 bis=80\n2 bis=60\n"));
  const Bytes stream = RunFor(monitor, 0, 2990);
  ASSERT_EQ(stream.size(), 3 * 634u);
  const float bis[] = {80.0f, 70.0f, 60.0f};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::span<const std::uint8_t> frame(stream.data() + 634 * i, 634);
    EXPECT_FLOAT_EQ(aspect_a1000::CombinedValue(aspect_a1000::DecodeProcessedFrame(frame), 21),
                    bis[i]);
  }
}

TEST(A1000Emulator, FaultsOfTheFrame) {
  {
    devsim::CAspectA1000Emulator monitor(SetupWith({}, {"revision@0"}));
    const Bytes frame = RunFor(monitor, 0, 990);
    EXPECT_EQ(Head(frame, 8), (Bytes{0xAB, 0x05, 0x00, 0x00, 0x39, 0x2E, 0x39, 0x39}));
    EXPECT_EQ(aspect_a1000::ScanFrame(frame).verdict, aspect_a1000::Verdict::kFrame);
  }
  {
    devsim::CAspectA1000Emulator monitor(SetupWith({}, {"settings@0"}));
    Bytes expected(26, 0x00);
    expected[0] = 0xAB;
    expected[1] = 0x07;
    expected[24] = 0xB2;
    EXPECT_EQ(RunFor(monitor, 0, 990), expected);
  }
  {
    devsim::CAspectA1000Emulator monitor(SetupWith({}, {"checksum@0"}));
    EXPECT_EQ(aspect_a1000::ScanFrame(RunFor(monitor, 0, 990)).verdict,
              aspect_a1000::Verdict::kBadChecksum);
  }
}

// ---- A-2000

// The handshake with sequence id 1: sum of bytes 2-19 is 01+0C+01+04+74 = 0x86.
const Bytes kHandshake = {0xBA, 0xAB, 0x01, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00,
                          0x00, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x86, 0x00};
// The revision request (1004 = 0x3EC, group 6) with sequence id 2: 02+0C+01+06+EC+03 = 0x104.
const Bytes kRevisionRequest = {0xBA, 0xAB, 0x02, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,
                                0x00, 0xEC, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01};

// The frames of `stream`, each checked by the project's framer.
std::vector<a2000::ReceivedFrame> A2000Frames(const Bytes& stream) {
  std::vector<a2000::ReceivedFrame> frames;
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::span<const std::uint8_t> rest(stream.data() + at, stream.size() - at);
    const FrameScan scan = a2000::ScanFrame(rest);
    EXPECT_EQ(scan.verdict, FrameVerdict::kFrame);
    if (scan.verdict != FrameVerdict::kFrame) {
      break;
    }
    frames.push_back(a2000::ReadFrame(rest.first(scan.length)));
    at += scan.length;
  }
  return frames;
}

TEST(A2000Emulator, AcknowledgesTheHandshakeThenStreamsProcessedVariables) {
  devsim::CAspectA2000Emulator monitor(SetupWith({"bis=52.3", "sqi=87.5", "emg=31.25"}));
  EXPECT_TRUE(RunFor(monitor, 0, 3000).empty());
  monitor.Receive(kHandshake, 3000);
  const Bytes stream = RunFor(monitor, 3000, 5990);
  ASSERT_GE(stream.size(), 10u);
  EXPECT_EQ(Head(stream, 10), (Bytes{0xBA, 0xAB, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00}));
  const std::vector<a2000::ReceivedFrame> frames = A2000Frames(stream);
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].messageId, a2000::kProcessedVariablesId);
    EXPECT_EQ(frames[i].messageSequence, i - 1);
    const a2000::ScaledChannel channel =
        a2000::ScaleChannel(a2000::DecodeProcessedVariables(frames[i].payload).channels[0]);
    EXPECT_FLOAT_EQ(channel.bis, 52.3f);
    EXPECT_FLOAT_EQ(channel.bisAlt2, 52.3f);
    EXPECT_FLOAT_EQ(channel.bisQuality_percent, 87.5f);
    EXPECT_FLOAT_EQ(channel.emgLow_dB, 31.25f);
  }
}

TEST(A2000Emulator, AnswersTheRevisionRequest) {
  struct Case {
    std::string fault;
    std::array<std::uint8_t, 2> serialPort;
  };
  for (const Case& c : {Case{"", {1, 6}}, Case{"revision@0", {1, 5}}}) {
    devsim::CAspectA2000Emulator monitor(SetupWith({}, {c.fault}));
    monitor.Receive(kRevisionRequest, 0);
    const Bytes stream = RunFor(monitor, 0, 500);
    // The acknowledgement of sequence id 2 (02+02 = 4), then the revision numbers.
    EXPECT_EQ(Head(stream, 10),
              (Bytes{0xBA, 0xAB, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00}));
    const std::vector<a2000::ReceivedFrame> frames = A2000Frames(stream);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[1].messageId, a2000::kRevisionId);
    const a2000::RevisionNumbers revision = a2000::DecodeRevision(frames[1].payload);
    EXPECT_EQ(revision.fpga, c.serialPort) << c.fault;
    EXPECT_EQ(revision.serialNumber, 123456u);
  }
}

TEST(A2000Emulator, ANakFaultRefusesTheHandshake) {
  devsim::CAspectA2000Emulator monitor(SetupWith({}, {"nak@0+5"}));
  monitor.Receive(kHandshake, 0);
  EXPECT_EQ(RunFor(monitor, 0, 3000),
            (Bytes{0xBA, 0xAB, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x04, 0x00}));
  EXPECT_FALSE(monitor.Handshaken());
}

// ---- AS/3

// The request of 19 October 2001 12:00:00 local time (0x3BD00774), 52 bytes on the wire.
const Bytes kRequest = {0x7E, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x07, 0xD0, 0x3B,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB5, 0x7E};

struct As3Answer {
  FrameVerdict verdict = FrameVerdict::kInvalid;
  datex_as3::RecordArea record{};
  std::size_t length = 0;
  datex_as3::PhysiologicalSubrecord subrecord{};
};

As3Answer Ask(devsim::CDatexAS3Emulator& monitor, std::int64_t now_ms) {
  monitor.Receive(kRequest, now_ms);
  const Bytes frame = RunFor(monitor, now_ms, now_ms + 500);
  As3Answer answer;
  const FrameScan scan = datex_as3::ScanFrame(frame);
  answer.verdict = scan.verdict;
  if (scan.verdict == FrameVerdict::kFrame) {
    EXPECT_EQ(scan.length + 1, frame.size());
    answer.length = datex_as3::UnescapeFrame(frame, answer.record);
    datex_as3::FindPhysiological(std::span<const std::uint8_t>(answer.record).first(answer.length),
                                 answer.subrecord);
  }
  return answer;
}

TEST(As3Emulator, AnswersARequestWithAPhysiologicalRecord) {
  devsim::CDatexAS3Emulator monitor(SetupWith({"hr=64", "spo2=97.5", "etco2=4.8"}));
  const As3Answer answer = Ask(monitor, 0);
  ASSERT_EQ(answer.verdict, FrameVerdict::kFrame);
  ASSERT_EQ(answer.length, 318u);
  // Length 318 = 0x13E, level 2, the request's time echoed, descriptor (0, 1) then the end mark.
  EXPECT_EQ(Bytes(answer.record.begin(), answer.record.begin() + 22),
            (Bytes{0x3E, 0x01, 0x00, 0x02, 0x00, 0x00, 0x74, 0x07, 0xD0, 0x3B, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF}));
  const datex_as3::VitalSigns vitals = datex_as3::ReadVitalSigns(answer.subrecord);
  EXPECT_TRUE(vitals.ecgValid && vitals.nibpValid && vitals.spo2Valid && vitals.co2Valid);
  EXPECT_FLOAT_EQ(vitals.heartRate_per_min, 64.0f);
  EXPECT_FLOAT_EQ(vitals.spo2_percent, 97.5f);
  EXPECT_FLOAT_EQ(vitals.endTidalCo2_percent, 4.8f);
  EXPECT_FLOAT_EQ(vitals.nibpSystolic_mmHg, 120.0f);
  EXPECT_FLOAT_EQ(vitals.nibpDiastolic_mmHg, 70.0f);
  EXPECT_FLOAT_EQ(vitals.nibpMean_mmHg, 87.0f);
  // An invasive pressure the emulator does not model: no status, not-measured values.
  EXPECT_EQ(datex_as3::GroupStatus(answer.subrecord, 16), 0u);
  EXPECT_EQ(datex_as3::GroupValue(answer.subrecord, 16, 0), -32767);
}

TEST(As3Emulator, RunsTheNibpCycle) {
  devsim::CDatexAS3Emulator monitor(SetupWith({"nibp_interval=60", "nibp_duration=20"}, {},
                                              "9.9 nibp_sys=120\n10 nibp_sys=100\n"));
  struct Step {
    std::int64_t at_ms;
    bool measuring;
    float systolic;
  };
  // The measurement of 0-20 s shows the reading of before it; from 20 s its own, taken at its
  // end; the next starts at 60 s and still shows that one.
  const Step steps[] = {{5000, true, 120.0f}, {25000, false, 100.0f}, {65000, true, 100.0f}};
  std::int64_t t = 0;
  for (const Step& step : steps) {
    RunFor(monitor, t, step.at_ms);
    const datex_as3::VitalSigns vitals =
        datex_as3::ReadVitalSigns(Ask(monitor, step.at_ms).subrecord);
    EXPECT_EQ(vitals.nibpMeasuring, step.measuring) << step.at_ms;
    EXPECT_FLOAT_EQ(vitals.nibpSystolic_mmHg, step.systolic) << step.at_ms;
    t = step.at_ms + 510;
  }
}

// A monitor that answers one request in three: the first, the fourth and the seventh of
// requests a second apart.
TEST(As3Emulator, AnswersOneRequestInAsManyAsAsked) {
  devsim::CDatexAS3Emulator monitor(SetupWith({"answer_every=3"}));
  std::vector<std::int64_t> answered;
  for (std::int64_t at_ms = 0; at_ms <= 7000; at_ms += 1000) {
    if (Ask(monitor, at_ms).verdict == FrameVerdict::kFrame) {
      answered.push_back(at_ms);
    }
  }
  EXPECT_EQ(answered, (std::vector<std::int64_t>{0, 3000, 6000}));
}

TEST(As3Emulator, FaultsOfTheRecord) {
  {
    devsim::CDatexAS3Emulator monitor(SetupWith({}, {"revision@0"}));
    const As3Answer answer = Ask(monitor, 0);
    ASSERT_EQ(answer.verdict, FrameVerdict::kFrame);
    EXPECT_EQ(datex_as3::InterfaceLevel(answer.record), 1);
  }
  {
    devsim::CDatexAS3Emulator monitor(SetupWith({}, {"checksum@0"}));
    EXPECT_EQ(Ask(monitor, 0).verdict, FrameVerdict::kInvalid);
  }
  {
    // A request with a wrong checksum is not answered.
    devsim::CDatexAS3Emulator monitor(SetupWith({}));
    Bytes damaged = kRequest;
    damaged[50] = 0xB6;
    monitor.Receive(damaged, 0);
    EXPECT_TRUE(RunFor(monitor, 0, 500).empty());
  }
}

// ---- ANEMON-I

TEST(AnemonEmulator, StreamsItsLines) {
  devsim::CAnemonEmulator monitor(SetupWith({"index=45", "trend=52", "event=EVT1"}));
  const std::string lines = devsim_test::AsText(RunFor(monitor, 0, 1990));
  EXPECT_EQ(lines, "045\t052\t072\t0000\tEVT1\r\n045\t052\t072\t0000\tEVT1\r\n");
  const std::string_view first(lines.data(), lines.find('\n'));
  const anemon::LineResult result =
      anemon::ParseLine({reinterpret_cast<const std::uint8_t*>(first.data()), first.size()});
  EXPECT_EQ(result.verdict, anemon::LineVerdict::kAccepted);
  EXPECT_EQ(result.reading.currentIndex, 45);
  EXPECT_EQ(result.reading.trend, 52);
  EXPECT_EQ(result.reading.heartRate_per_min, 72);
  EXPECT_EQ(result.reading.event.View(), "EVT1");
}

TEST(AnemonEmulator, WithoutAnEventAndWithValuesOutOfRange) {
  {
    devsim::CAnemonEmulator monitor(SetupWith({}));
    EXPECT_EQ(devsim_test::AsText(RunFor(monitor, 0, 990)), "045\t050\t072\t0000\t\r\n");
  }
  {
    devsim::CAnemonEmulator monitor(SetupWith({}, {"range@0"}));
    const std::string line = devsim_test::AsText(RunFor(monitor, 0, 990));
    EXPECT_EQ(line, "045\t050\t301\t0000\t\r\n");
    const anemon::LineResult result =
        anemon::ParseLine({reinterpret_cast<const std::uint8_t*>(line.data()), line.size() - 1});
    EXPECT_EQ(result.verdict, anemon::LineVerdict::kTooHigh);
  }
}

}  // namespace
