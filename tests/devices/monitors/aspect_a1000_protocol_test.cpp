#include "devices/monitors/aspect_a1000_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "devices/monitors/a1000_test_frames.h"

namespace {

using namespace aspect_a1000;
using testing_support::A1000TestFrame;

std::vector<std::uint8_t> ToBytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A processed frame of host revision 3.12 whose only non-zero values are BIS 45.0 (0x42340000)
// in both bipolar sums: Channel12 variable 21 at 32 + 400 + 84 = 516, Channel34 at 616. Byte
// sum 0xAB + 0x05 + "3.12" (0x33 + 0x2E + 0x31 + 0x32) + 2 * (0x34 + 0x42) = 608 = 0x0260.
std::vector<std::uint8_t> HandWrittenBisFrame() {
  std::vector<std::uint8_t> bytes(634, 0x00);
  const std::uint8_t head[] = {0xAB, 0x05, 0x00, 0x00, 0x33, 0x2E, 0x31, 0x32};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  const std::uint8_t bis[] = {0x00, 0x00, 0x34, 0x42};
  std::copy(std::begin(bis), std::end(bis), bytes.begin() + 516);
  std::copy(std::begin(bis), std::end(bis), bytes.begin() + 616);
  bytes[632] = 0x60;
  bytes[633] = 0x02;
  return bytes;
}

TEST(AspectA1000ProtocolTest, HandWrittenProcessedFrameIsFoundAndDecoded) {
  const std::vector<std::uint8_t> bytes = HandWrittenBisFrame();
  const Scan scan = ScanFrame(bytes);
  ASSERT_EQ(scan.verdict, Verdict::kFrame);
  EXPECT_EQ(scan.length, 634u);
  EXPECT_EQ(FrameType(bytes), kProcessedType);

  const ProcessedFrame frame = DecodeProcessedFrame(bytes);
  EXPECT_EQ(RevisionIndexOf(frame.revision), kRevision312);
  EXPECT_EQ(frame.Value(kChannel12, 21), 45.0f);
  EXPECT_EQ(frame.Value(kChannel34, 21), 45.0f);
  EXPECT_EQ(frame.Value(kChannel34, 20), 0.0f);
  EXPECT_EQ(CombinedValue(frame, SlotsOf(kRevision312).bis), 45.0f);

  // The encoder writes the same bytes for the same contents.
  EXPECT_EQ(EncodeProcessedFrame(frame), bytes);
}

TEST(AspectA1000ProtocolTest, HandWrittenSettingsFrameIsFound) {
  const std::vector<std::uint8_t> bytes = {0xAB, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                           0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB2, 0x00};
  const Scan scan = ScanFrame(bytes);
  EXPECT_EQ(scan.verdict, Verdict::kFrame);
  EXPECT_EQ(scan.length, 26u);
  EXPECT_EQ(FrameType(bytes), kSettingsType);
  EXPECT_EQ(EncodeSettingsFrame(), bytes);
}

TEST(AspectA1000ProtocolTest, FramerAnswersInvalidNeedMoreOrBadChecksum) {
  std::vector<std::uint8_t> frame = HandWrittenBisFrame();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Verdict verdict;
  };
  std::vector<std::uint8_t> badSum = frame;
  badSum[632] = 0x61;
  std::vector<std::uint8_t> flipped = frame;
  flipped[300] ^= 0x01;
  const std::vector<Case> cases = {
      {"empty", {}, Verdict::kNeedMore},
      {"no sync byte", {0xBA, 0x05, 0x00}, Verdict::kInvalid},
      {"sync byte alone", {0xAB}, Verdict::kNeedMore},
      {"unknown type 6", {0xAB, 0x06, 0x00, 0x00, 0x00, 0x00}, Verdict::kInvalid},
      {"unknown type 0xAB", {0xAB, 0xAB, 0x05}, Verdict::kInvalid},
      {"processed frame short by one", {frame.begin(), frame.end() - 1}, Verdict::kNeedMore},
      {"settings frame short by one",
       {0xAB, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB2},
       Verdict::kNeedMore},
      {"stored sum wrong", badSum, Verdict::kBadChecksum},
      {"payload bit flipped", flipped, Verdict::kBadChecksum},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanFrame(c.bytes).verdict, c.verdict) << c.what;
  }
  // Bytes after a complete frame do not change the answer.
  frame.push_back(0xAB);
  EXPECT_EQ(ScanFrame(frame).length, 634u);
}

// Bytes 4..259 all 0xFF and byte 260 0x4F: 0xAB + 0x05 + 256 * 0xFF + 0x4F = 65535 = 0xFFFF.
TEST(AspectA1000ProtocolTest, SumOfAllOnesIsExpectedAsZero) {
  std::vector<std::uint8_t> bytes(634, 0x00);
  bytes[0] = 0xAB;
  bytes[1] = 0x05;
  std::fill(bytes.begin() + 4, bytes.begin() + 260, 0xFF);
  bytes[260] = 0x4F;
  bytes[632] = 0xFF;
  bytes[633] = 0xFF;
  EXPECT_EQ(ScanFrame(bytes).verdict, Verdict::kBadChecksum);
  bytes[632] = 0x00;
  bytes[633] = 0x00;
  EXPECT_EQ(ScanFrame(bytes).verdict, Verdict::kFrame);
  // So that the encoder's frames are always accepted, it stores 0 in this case (the two unread
  // bytes it writes as 0).
  const std::vector<std::uint8_t> encoded = EncodeProcessedFrame(DecodeProcessedFrame(bytes));
  EXPECT_EQ(encoded, bytes);
}

// Bytes 2..631 all 0xFF: 0xAB + 0x05 + 630 * 0xFF = 160826 = 0x2743A, low 16 bits 0x743A.
TEST(AspectA1000ProtocolTest, SumAboveSixteenBitsKeepsItsLowBits) {
  std::vector<std::uint8_t> bytes(634, 0xFF);
  bytes[0] = 0xAB;
  bytes[1] = 0x05;
  bytes[632] = 0x3A;
  bytes[633] = 0x74;
  EXPECT_EQ(ScanFrame(bytes).verdict, Verdict::kFrame);
  EXPECT_EQ(ChecksumOf(std::span<const std::uint8_t>(bytes).first(632)), 0x743A);
  EXPECT_TRUE(ChecksumMatches(0x0000, 0xFFFF));
  EXPECT_FALSE(ChecksumMatches(0xFFFF, 0xFFFF));
  EXPECT_TRUE(ChecksumMatches(0xFFFE, 0xFFFE));
}

TEST(AspectA1000ProtocolTest, RevisionTextsAndTheirSlots) {
  struct Case {
    std::string text;
    std::int16_t index;
  };
  const std::vector<Case> cases = {
      {"2.51", kRevision251},
      {"3.12", kRevision312},
      {"3.11", kRevisionUnknown},
      {"2.5 ", kRevisionUnknown},
      {std::string("2.51", 3) + '\0', kRevisionUnknown},
  };
  for (const Case& c : cases) {
    std::array<char, 4> revision{};
    std::copy(c.text.begin(), c.text.end(), revision.begin());
    EXPECT_EQ(RevisionIndexOf(revision), c.index) << c.text;
  }
  EXPECT_EQ(RevisionText(kRevision251), "2.51");
  EXPECT_EQ(RevisionText(kRevision312), "3.12");
  EXPECT_EQ(RevisionText(kRevisionUnknown), "");

  const VariableSlots old = SlotsOf(kRevision251);
  EXPECT_EQ(old.sef, 18u);
  EXPECT_EQ(old.mef, 19u);
  EXPECT_EQ(old.bis, 21u);
  EXPECT_EQ(old.suppressionRatio, 17u);
  const VariableSlots current = SlotsOf(kRevision312);
  EXPECT_EQ(current.sef, 17u);
  EXPECT_EQ(current.mef, 18u);
  EXPECT_EQ(current.bis, 21u);
  EXPECT_EQ(current.suppressionRatio, 16u);
  // The names of the slots agree with the columns the data file gives them.
  EXPECT_EQ(VariableNames(kRevision251)[18], "SEF");
  EXPECT_EQ(VariableNames(kRevision251)[17], "SuppressionRatio");
  EXPECT_EQ(VariableNames(kRevision251)[4], "       ");
  EXPECT_EQ(VariableNames(kRevision312)[17], "SEF");
  EXPECT_EQ(VariableNames(kRevision312)[20], "Alternate2BIS");
  EXPECT_EQ(VariableUnits(kRevision312)[20], "Unit");
  EXPECT_EQ(VariableUnits(kRevision251)[19], "Hz");
}

TEST(AspectA1000ProtocolTest, ValuesComeFromTheCleanBipolarSums) {
  struct Case {
    const char* what;
    std::uint32_t artefacts12;
    float value12;
    std::uint32_t artefacts34;
    float value34;
    float combined;
    bool noValues;
  };
  const std::vector<Case> cases = {
      {"both clean", 0, 40.0f, 0, 50.0f, 45.0f, false},
      {"Channel12 reads 0", 0, 0.0f, 0, 45.0f, 45.0f, false},
      {"Channel34 reads 0", 0, 40.0f, 0, 0.0f, 20.0f, false},
      {"Channel12 with artefacts", 0x0001, 40.0f, 0, 50.0f, 50.0f, false},
      {"Channel34 with artefacts", 0, 40.0f, 0x8000, 50.0f, 40.0f, false},
      {"bits outside the mask", 0x0600, 40.0f, 0x0200, 50.0f, 45.0f, false},
      {"both with artefacts", 0x0100, 40.0f, 0x0800, 50.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    ProcessedFrame frame;
    frame.artefacts[kChannel12] = c.artefacts12;
    frame.artefacts[kChannel34] = c.artefacts34;
    frame.values[kChannel12 * kVariableCount + 21] = c.value12;
    frame.values[kChannel34 * kVariableCount + 21] = c.value34;
    EXPECT_EQ(CombinedValue(frame, 21), c.combined) << c.what;
    EXPECT_EQ(HasArtefactsOnBothSums(frame), c.noValues) << c.what;
  }
}

// The test's own frame builder and the protocol agree on the layout.
TEST(AspectA1000ProtocolTest, FramesOfTheTestBuilderDecode) {
  A1000TestFrame built;
  built.revision = "2.51";
  built.artefacts = {0x1, 0x20, 0x300, 0x4000, 0x50000, 0x600000};
  for (std::size_t i = 0; i < built.values.size(); ++i) {
    built.values[i] = static_cast<float>(i) * 0.5f - 3.0f;
  }
  const std::vector<std::uint8_t> bytes = ToBytes(built.Bytes());
  ASSERT_EQ(ScanFrame(bytes).verdict, Verdict::kFrame);
  const ProcessedFrame frame = DecodeProcessedFrame(bytes);
  EXPECT_EQ(RevisionIndexOf(frame.revision), kRevision251);
  EXPECT_EQ(frame.artefacts, built.artefacts);
  EXPECT_EQ(frame.values, built.values);
}

// Random bytes with frames between them: the framer never reads past what it is given, never
// answers a length it was not given, and finds every frame that was sent.
TEST(AspectA1000ProtocolTest, RandomBytesNeverConfuseTheFramer) {
  std::mt19937 random(20261230u);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> gap(0, 900);
  std::vector<std::uint8_t> stream;
  int sent = 0;
  for (int block = 0; block < 200; ++block) {
    const int garbage = gap(random);
    for (int i = 0; i < garbage; ++i) {
      // Sync bytes and frame types often, so that false starts are tried.
      const int b = byte(random);
      stream.push_back(b < 40 ? 0xAB : b < 60 ? 0x05 : static_cast<std::uint8_t>(b));
    }
    A1000TestFrame frame;
    frame.SetBoth(21, static_cast<float>(block % 100));
    const std::string bytes = frame.Bytes();
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    ++sent;
  }
  int found = 0;
  std::size_t position = 0;
  while (position < stream.size()) {
    const std::span<const std::uint8_t> rest = std::span(stream).subspan(position);
    const Scan scan = ScanFrame(rest);
    if (scan.verdict == Verdict::kFrame) {
      ASSERT_LE(scan.length, rest.size());
      const ProcessedFrame frame = DecodeProcessedFrame(rest.first(scan.length));
      if (FrameType(rest) == kProcessedType && RevisionIndexOf(frame.revision) == kRevision312) {
        ++found;
      }
      position += scan.length;
    } else if (scan.verdict == Verdict::kNeedMore) {
      break;
    } else {
      ++position;
    }
  }
  EXPECT_EQ(found, sent);
}

}  // namespace
