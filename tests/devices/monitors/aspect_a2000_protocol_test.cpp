#include "devices/monitors/aspect_a2000_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "devices/monitors/aspect_a2000_record.h"
#include "devices/monitors/aspect_a2000_test_frames.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;

FrameScan Scan(const Bytes& bytes, a2000::FrameFault* fault = nullptr) {
  return a2000::ScanFrame(std::span<const std::uint8_t>(bytes), fault);
}

TEST(AspectA2000ProtocolTest, FramesTheComputerSendsMatchTheLayout) {
  struct Case {
    std::string name;
    Bytes built;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      // 01+0C+01+04+74 = 0x86
      {"handshake", a2000::BuildHandshake(1, 0),
       Hex("BA AB 01 00 0C 00 01 00 04 00 00 00 74 00 00 00 00 00 00 00 86 00")},
      // 02+0C+01+04+74+01 = 0x88
      {"second handshake", a2000::BuildHandshake(2, 1),
       Hex("BA AB 02 00 0C 00 01 00 04 00 00 00 74 00 00 00 01 00 00 00 88 00")},
      // 02+0C+01+06+EC+03 = 0x104
      {"revision request", a2000::BuildRevisionRequest(2, 0),
       Hex("BA AB 02 00 0C 00 01 00 06 00 00 00 EC 03 00 00 00 00 00 00 04 01")},
      // 03+0D+01+04+73+01+01 = 0x8A
      {"revision answer", a2000::BuildRevisionAnswer(3, 0),
       Hex("BA AB 03 00 0D 00 01 00 04 00 00 00 73 00 00 00 00 00 01 00 01 8A 00")},
      // 34+12+0C+01+04+74+FF+FF = 0x2C9
      {"high counters", a2000::BuildHandshake(0x1234, 0xFFFF),
       Hex("BA AB 34 12 0C 00 01 00 04 00 00 00 74 00 00 00 FF FF 00 00 C9 02")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.built, c.expected) << c.name;
    EXPECT_EQ(Scan(c.expected).verdict, FrameVerdict::kFrame) << c.name;
  }
}

TEST(AspectA2000ProtocolTest, ShortMessagesAreTenBytes) {
  // ACK of sequence id 1 (01+02 = 3), NACK of 0x0102 (02+01+03 = 6).
  const Bytes ack = Hex("BA AB 01 00 00 00 02 00 03 00");
  const Bytes nack = Hex("BA AB 02 01 00 00 03 00 06 00");
  for (const Bytes& frame : {ack, nack}) {
    const FrameScan found = Scan(frame);
    EXPECT_EQ(found.verdict, FrameVerdict::kFrame);
    EXPECT_EQ(found.length, 10u);
  }
  EXPECT_EQ(a2000::BuildShortMessage(1, a2000::kTypeAck), ack);
  EXPECT_EQ(a2000::BuildShortMessage(0x0102, a2000::kTypeNack), nack);
  EXPECT_EQ(a2000::ReadFrame(ack).type, a2000::kTypeAck);
  EXPECT_EQ(a2000::ReadFrame(ack).sequenceId, 1);
  EXPECT_EQ(a2000::ReadFrame(nack).type, a2000::kTypeNack);
  EXPECT_EQ(a2000::ReadFrame(nack).sequenceId, 0x0102);
}

// Message 53 with sequence id 0: the header bytes 2-19 sum to 78+01+01+FF+35+6C+01 = 539; a
// payload of 254 bytes 0xFF and one byte 0xE2 (64770 + 226) brings the sum to 65535 = 0xFFFF.
Bytes FrameSummingToFFFF(std::uint16_t storedChecksum) {
  Bytes frame = Hex("BA AB 00 00 78 01 01 00 FF 00 00 00 35 00 00 00 00 00 6C 01");
  frame.insert(frame.end(), 254, 0xFF);
  frame.push_back(0xE2);
  frame.insert(frame.end(), 364 - 255, 0x00);
  frame.push_back(static_cast<std::uint8_t>(storedChecksum & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(storedChecksum >> 8));
  return frame;
}

TEST(AspectA2000ProtocolTest, ASumOfFFFFIsAcceptedOnlyWhenStoredAsZero) {
  const Bytes asZero = FrameSummingToFFFF(0x0000);
  const Bytes asSent = FrameSummingToFFFF(0xFFFF);
  ASSERT_EQ(asZero.size(), 386u);
  const std::span<const std::uint8_t> covered(asZero.data() + 2, 382);
  EXPECT_EQ(a2000::SumOfBytes(covered), 0xFFFFu);
  EXPECT_EQ(a2000::SenderChecksum(covered), 0xFFFF);
  EXPECT_EQ(a2000::ReceiverChecksum(covered), 0x0000);

  // A monitor builds by the receiver rule, the computer by the sender rule.
  const Bytes payload(asZero.begin() + 20, asZero.end() - 2);
  EXPECT_EQ(a2000::BuildDataMessage(14, 0, 0, payload, a2000::ChecksumRule::kReceiver), asZero);
  EXPECT_EQ(a2000::BuildDataMessage(14, 0, 0, payload, a2000::ChecksumRule::kSender), asSent);

  EXPECT_EQ(Scan(asZero).verdict, FrameVerdict::kFrame);
  EXPECT_EQ(Scan(asZero).length, 386u);
  a2000::FrameFault fault = a2000::FrameFault::kNone;
  EXPECT_EQ(Scan(asSent, &fault).verdict, FrameVerdict::kInvalid);
  EXPECT_EQ(fault, a2000::FrameFault::kBadChecksum);
}

TEST(AspectA2000ProtocolTest, SumsAboveSixteenBitsKeepTheirLowBits) {
  // 0x10003: low 16 bits 3 under both rules.
  Bytes bytes(257, 0xFF);  // 257 * 255 = 65535
  bytes.push_back(0x04);   // 65539 = 0x10003
  EXPECT_EQ(a2000::SenderChecksum(bytes), 3);
  EXPECT_EQ(a2000::ReceiverChecksum(bytes), 3);
}

TEST(AspectA2000ProtocolTest, FramerWaitsForEveryByteOfAFrame) {
  const Bytes ack = Hex("BA AB 01 00 00 00 02 00 03 00");
  const Bytes handshake = Hex("BA AB 01 00 0C 00 01 00 04 00 00 00 74 00 00 00 00 00 00 00 86 00");
  for (const Bytes* frame : {&ack, &handshake}) {
    for (std::size_t held = 0; held < frame->size(); ++held) {
      const Bytes part(frame->begin(), frame->begin() + static_cast<std::ptrdiff_t>(held));
      EXPECT_EQ(Scan(part).verdict, FrameVerdict::kNeedMore) << held << " of " << frame->size();
    }
    const FrameScan whole = Scan(*frame);
    EXPECT_EQ(whole.verdict, FrameVerdict::kFrame);
    EXPECT_EQ(whole.length, frame->size());
  }
}

TEST(AspectA2000ProtocolTest, MessageIdIsNotReadBeforeItsBytesArrived) {
  // A data message whose id 0x0BADF00D is in no table: offsets 12-15.
  const Bytes unknown = Hex("BA AB 01 00 0C 00 01 00 04 00 00 00 0D F0 AD 0B 00 00 00 00 00 00");
  for (std::size_t held = 10; held < 16; ++held) {
    // The id's bytes lie in the buffer right behind the view, but are not part of it yet.
    const std::span<const std::uint8_t> view(unknown.data(), held);
    EXPECT_EQ(a2000::ScanFrame(view).verdict, FrameVerdict::kNeedMore) << held;
  }
  a2000::FrameFault fault = a2000::FrameFault::kNone;
  const std::span<const std::uint8_t> sixteen(unknown.data(), 16);
  EXPECT_EQ(a2000::ScanFrame(sixteen, &fault).verdict, FrameVerdict::kInvalid);
  EXPECT_EQ(fault, a2000::FrameFault::kUnknownMessage);
}

TEST(AspectA2000ProtocolTest, RefusedFrameStartsSayWhy) {
  struct Case {
    std::string name;
    Bytes bytes;
    a2000::FrameFault fault;
  };
  const std::vector<Case> cases = {
      {"no sync", Hex("AB BA 01 00 00 00 02 00 03 00"), a2000::FrameFault::kNoSync},
      {"half a sync", Hex("BA BA AB 01 00 00 00 02 00 03"), a2000::FrameFault::kNoSync},
      {"type 4", Hex("BA AB 01 00 00 00 04 00 05 00"), a2000::FrameFault::kUnknownType},
      {"type 0", Hex("BA AB 01 00 00 00 00 00 01 00"), a2000::FrameFault::kUnknownType},
      {"ack checksum", Hex("BA AB 01 00 00 00 02 00 04 00"), a2000::FrameFault::kBadChecksum},
      {"data checksum", Hex("BA AB 01 00 0C 00 01 00 04 00 00 00 74 00 00 00 00 00 00 00 87 00"),
       a2000::FrameFault::kBadChecksum},
  };
  for (const Case& c : cases) {
    a2000::FrameFault fault = a2000::FrameFault::kNone;
    EXPECT_EQ(Scan(c.bytes, &fault).verdict, FrameVerdict::kInvalid) << c.name;
    EXPECT_EQ(fault, c.fault) << c.name;
  }
}

TEST(AspectA2000ProtocolTest, PayloadLengthComesFromTheTableNotTheFrame) {
  // Message 1102 whose length fields both claim 0, with its 28 bytes of revisions. Header sum
  // 05+01+FF+4E+04 = 343, payload sum 244, checksum 587 = 0x24B.
  const Bytes frame =
      Hex("BA AB 05 00 00 00 01 00 FF 00 00 00 4E 04 00 00 00 00 00 00 "
          "01 00 00 00 02 03 00 00 04 05 00 00 01 07 00 00 06 08 00 00 09 0A 00 00 39 30 00 53 "
          "4B 02");
  const FrameScan found = Scan(frame);
  ASSERT_EQ(found.verdict, FrameVerdict::kFrame);
  EXPECT_EQ(found.length, 50u);

  const a2000::ReceivedFrame received = a2000::ReadFrame(frame);
  EXPECT_EQ(received.messageId, 1102u);
  ASSERT_EQ(received.payload.size(), 28u);
  const a2000::RevisionNumbers revision = a2000::DecodeRevision(received.payload);
  EXPECT_EQ(revision.fpga[0], 1);
  EXPECT_EQ(revision.fpga[1], 7);
  EXPECT_EQ(revision.serialNumber, 12345u);
  EXPECT_EQ(revision.serialLetter, 'S');
  EXPECT_EQ(a2000::FormatRevisionLine(revision),
            "A2000 revision numbers: System rev. 1.00, Host rev. 2.03, Bis eng. rev. "
            "\t\t\t\t4.05, FPGA rev. 1.07, Boot rev. 6.08, Hardware rev. 9.10, Serial ID "
            "S12345\r\n");
}

TEST(AspectA2000ProtocolTest, EveryTableMessageIsKnownByItsId) {
  const std::vector<std::uint32_t> ids = {111,  112,  115,  116,  1000, 1001, 1002, 1003,
                                          1004, 133,  1006, 1007, 50,   52,   53,   1100,
                                          1101, 1102, 63,   1104, 1105, 1106, 1107, 1108};
  for (std::size_t index = 0; index < ids.size(); ++index) {
    EXPECT_EQ(a2000::FindMessageKind(ids[index]), index) << ids[index];
  }
  EXPECT_FALSE(a2000::FindMessageKind(54));
  EXPECT_FALSE(a2000::FindMessageKind(0));
  EXPECT_EQ(a2000::kMessageTable[14].payloadBytes, 364);
  EXPECT_EQ(a2000::kMessageTable[17].payloadBytes, 28);
  EXPECT_EQ(a2000::kMessageTable[15].payloadBytes, 49);
}

TEST(AspectA2000ProtocolTest, FrameStartIsTheFirstSyncOrALastLoneBA) {
  struct Case {
    Bytes bytes;
    std::size_t offset;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {Hex("00 11 22"), 3},
      {Hex("BA AB 01"), 0},
      {Hex("00 BA AB"), 1},
      {Hex("BA BA AB"), 1},
      {Hex("AB BA 00"), 3},
      {Hex("00 11 BA"), 2},  // its AB may still be on its way
      {Hex("BA"), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a2000::FrameStartOffset(c.bytes), c.offset) << c.bytes.size();
  }
}

TEST(AspectA2000ProtocolTest, ProcessedVariablesDecodeAndScale) {
  const a2000::ProcessedVariables variables =
      a2000::DecodeProcessedVariables(testing_support::VariablesPayload());
  EXPECT_EQ(variables.header.dscId, 7);
  EXPECT_EQ(variables.header.gainNumerator_uV, 0x12345678);
  EXPECT_EQ(variables.header.gainDivisor_adc, -1);
  EXPECT_EQ(variables.header.hostBisMask, 0x80000000u);
  const a2000::ChannelBlock& c1 = variables.channels[0];
  EXPECT_EQ(c1.bisBits, static_cast<std::int16_t>(0x8001));
  EXPECT_EQ(c1.bis, 453);
  EXPECT_EQ(c1.bisQuality, 950);
  EXPECT_EQ(c1.artifact, 0x11u);

  const a2000::ScaledChannel scaled = a2000::ScaleChannel(c1);
  EXPECT_FLOAT_EQ(scaled.burstSuppression_percent, 10.0f);
  EXPECT_FLOAT_EQ(scaled.sef95_Hz, 22.0f);
  EXPECT_FLOAT_EQ(scaled.bis, 45.3f);
  EXPECT_FLOAT_EQ(scaled.bisAlt2, 40.0f);
  EXPECT_FLOAT_EQ(scaled.totalPower_dB, 66.66f);
  EXPECT_FLOAT_EQ(scaled.emgLow_dB, 33.33f);
  EXPECT_FLOAT_EQ(scaled.bisQuality_percent, 95.0f);
  // Quality 150 is exactly the gate of 15 %.
  a2000::ChannelBlock gate;
  gate.bisQuality = 150;
  EXPECT_EQ(a2000::ScaleChannel(gate).bisQuality_percent, 15.0f);
}

TEST(AspectA2000ProtocolTest, SupportedRevisions) {
  EXPECT_EQ(a2000::SupportedRevisionIndex(1, 4), 0);
  EXPECT_EQ(a2000::SupportedRevisionIndex(1, 6), 1);
  EXPECT_EQ(a2000::SupportedRevisionIndex(1, 7), 2);
  EXPECT_EQ(a2000::SupportedRevisionIndex(1, 5), -1);
  EXPECT_EQ(a2000::SupportedRevisionIndex(2, 4), -1);
  EXPECT_EQ(a2000::SupportedRevisionIndex(0, 0), -1);
}

// Random streams, with whole frames, broken frames and lone sync bytes mixed in, worked through
// as the driver works: drop what cannot start a frame, scan, consume. Every verdict must lie
// within the bytes held, every stream must be worked off, and nothing decoded may carry a value
// out of range into a reading.
TEST(AspectA2000ProtocolTest, RandomStreamsNeverLeadOutsideTheBuffer) {
  std::mt19937 random(20011019u);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 9);
  int frames = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes stream;
    while (stream.size() < 4000) {
      const int what = pick(random);
      Bytes piece;
      if (what < 3) {
        piece.resize(static_cast<std::size_t>(byte(random)));
        std::generate(piece.begin(), piece.end(), [&] { return byte(random); });
      } else if (what < 6) {
        Bytes payload(364);
        std::generate(payload.begin(), payload.end(), [&] { return byte(random); });
        piece = a2000::BuildDataMessage(14, static_cast<std::uint16_t>(byte(random)), 0, payload);
      } else if (what < 8) {
        piece = testing_support::Ack(static_cast<std::uint16_t>(byte(random)));
        piece.resize(static_cast<std::size_t>(pick(random)) + 1);  // often cut off
      } else {
        piece = {0xBA, static_cast<std::uint8_t>(byte(random))};
      }
      stream.insert(stream.end(), piece.begin(), piece.end());
    }
    std::span<const std::uint8_t> held(stream);
    std::size_t steps = 0;
    while (!held.empty()) {
      ASSERT_LT(++steps, stream.size() + 1) << "round " << round;
      held = held.subspan(a2000::FrameStartOffset(held));
      if (held.empty()) {
        break;
      }
      const FrameScan found = a2000::ScanFrame(held);
      if (found.verdict == FrameVerdict::kFrame) {
        ASSERT_GE(found.length, a2000::kShortFrameSize);
        ASSERT_LE(found.length, held.size());
        const a2000::ReceivedFrame received = a2000::ReadFrame(held.first(found.length));
        if (received.messageId == a2000::kProcessedVariablesId) {
          ++frames;
          const a2000::Reading reading = a2000::ReadingOf(
              a2000::RecordOf(a2000::DecodeProcessedVariables(received.payload)), 1);
          for (float value :
               {reading.values.bis, reading.values.sef_Hz, reading.emg_dB,
                reading.values.suppressionRatio_percent, reading.values.sqi_percent}) {
            EXPECT_TRUE(value == -1.0f || (value >= 0.0f && value <= 100.0f)) << value;
          }
        }
        held = held.subspan(found.length);
      } else if (found.verdict == FrameVerdict::kNeedMore) {
        ASSERT_LT(held.size(), a2000::kLongestFrame);
        break;  // the end of the stream: the rest would wait for more bytes
      } else {
        held = held.subspan(1);
      }
    }
  }
  EXPECT_GT(frames, 300);
}

}  // namespace
