// Throughput of the monitor parsers over a recorded byte stream: about 1 MB of valid frames
// with a few bytes of line noise between them, worked through as each driver works through its
// receive buffer (skip to a frame start, scan, take the frame or drop a byte) and every frame
// taken read into its values. Goal: at least 50 MB/s per parser, so that a 115200-baud line
// (11.5 kB/s) costs well under a thousandth of a core.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "devices/monitors/anemon_protocol.h"
#include "devices/monitors/aspect_a1000_protocol.h"
#include "devices/monitors/aspect_a2000_protocol.h"
#include "devices/monitors/aspect_a2000_record.h"
#include "devices/monitors/datex_as3_protocol.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kStreamBytes = 1 << 20;
// Line noise between frames: none of the frame starts of the monitors here.
constexpr std::uint8_t kNoise[] = {0x00, 0x55, 0xFF, 0x13, 0x41};

// `frame` repeated with noise between until the stream holds kStreamBytes; the frame count.
struct Stream {
  Bytes bytes;
  std::size_t frames = 0;
};
Stream Record(const Bytes& frame) {
  Stream stream;
  while (stream.bytes.size() < kStreamBytes) {
    stream.bytes.insert(stream.bytes.end(), std::begin(kNoise), std::end(kNoise));
    stream.bytes.insert(stream.bytes.end(), frame.begin(), frame.end());
    ++stream.frames;
  }
  return stream;
}

void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Runs `walk` (which answers the number of frames it took) over the stream and reports bytes/s.
template <class Walk>
void RunWalk(benchmark::State& state, const Stream& stream, Walk walk) {
  for (auto _ : state) {
    const std::size_t frames = walk(std::span<const std::uint8_t>(stream.bytes));
    if (frames != stream.frames) {
      state.SkipWithError("the parser did not take every frame of the stream");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes.size()));
}

// --- AS/3: a record with a physiological subrecord of valid ECG, NIBP, SpO2 and CO2 groups.

Bytes DatexFrame() {
  Bytes record(datex_as3::kHeaderSize + datex_as3::kPhysiologicalSize, 0);
  PutU16(record, 0, static_cast<std::uint16_t>(record.size()));
  record[3] = 3;
  record[16 + 2] = datex_as3::kPhysiologicalType;
  record[16 + 5] = datex_as3::kEndOfDescriptors;
  const std::size_t basic = datex_as3::kHeaderSize + datex_as3::kBasicRecordOffset;
  for (const std::size_t group :
       {datex_as3::kEcgGroup, datex_as3::kNibpGroup, datex_as3::kSpO2Group, datex_as3::kCo2Group}) {
    record[basic + group] = 0x03;  // status: present and valid
    for (std::size_t value = 0; value < 4; ++value) {
      PutU16(record, basic + group + 6 + 2 * value, 60);  // in range in any unit
    }
  }
  record[basic + 5] = 0x7E;  // a byte that travels escaped
  return datex_as3::BuildFrame(record);
}

std::size_t WalkDatex(std::span<const std::uint8_t> bytes) {
  std::size_t frames = 0;
  datex_as3::RecordArea area{};
  datex_as3::PhysiologicalSubrecord sub{};
  while (!bytes.empty()) {
    bytes = bytes.subspan(datex_as3::FrameStart(bytes));
    if (bytes.empty()) {
      break;
    }
    const FrameScan scan = datex_as3::ScanFrame(bytes);
    if (scan.verdict == FrameVerdict::kNeedMore) {
      // The stream ends with the closing flag of its last frame, which opens nothing.
      break;
    }
    if (scan.verdict == FrameVerdict::kInvalid) {
      bytes = bytes.subspan(1);
      continue;
    }
    const std::size_t length = datex_as3::UnescapeFrame(bytes.first(scan.length), area);
    const std::span<const std::uint8_t> record(area.data(), length);
    if (datex_as3::FindPhysiological(record, sub) == datex_as3::SubrecordSearch::kFound) {
      benchmark::DoNotOptimize(datex_as3::ReadVitalSigns(sub));
      ++frames;
    }
    bytes = bytes.subspan(scan.length);
  }
  return frames;
}

void BM_DatexAs3Parser(benchmark::State& state) {
  static const Stream stream = Record(DatexFrame());
  RunWalk(state, stream, WalkDatex);
}

// --- A-2000: processed variables (message 53) and their acknowledgements.

Bytes A2000Frames() {
  Bytes payload(a2000::kProcessedVariablesBytes, 0);
  PutU16(payload, 48, 120);   // suppression 12.0 %
  PutU16(payload, 50, 1250);  // SEF 12.50 Hz
  PutU16(payload, 54, 452);   // BIS 45.2
  PutU16(payload, 58, 455);   // BIS Alt2 45.5
  PutU16(payload, 62, 3500);  // EMG 35.00 dB
  PutU16(payload, 64, 950);   // SQI 95.0 %
  const std::size_t kind = *a2000::FindMessageKind(a2000::kProcessedVariablesId);
  Bytes frames = a2000::BuildDataMessage(kind, 7, 3, payload);
  return frames;
}

std::size_t WalkA2000(std::span<const std::uint8_t> bytes) {
  std::size_t frames = 0;
  while (!bytes.empty()) {
    bytes = bytes.subspan(a2000::FrameStartOffset(bytes));
    if (bytes.empty()) {
      break;
    }
    const FrameScan scan = a2000::ScanFrame(bytes);
    if (scan.verdict == FrameVerdict::kNeedMore) {
      break;
    }
    if (scan.verdict == FrameVerdict::kInvalid) {
      bytes = bytes.subspan(1);
      continue;
    }
    const a2000::ReceivedFrame frame = a2000::ReadFrame(bytes.first(scan.length));
    if (frame.messageId == a2000::kProcessedVariablesId) {
      const a2000::Record record = a2000::RecordOf(a2000::DecodeProcessedVariables(frame.payload));
      benchmark::DoNotOptimize(a2000::ReadingOf(record, 1));
      ++frames;
    }
    bytes = bytes.subspan(scan.length);
  }
  return frames;
}

void BM_AspectA2000Parser(benchmark::State& state) {
  static const Stream stream = Record(A2000Frames());
  RunWalk(state, stream, WalkA2000);
}

// --- A-2000 data file: the data lines of a recording read back (the recorded-file replay).

void BM_AspectA2000DataLines(benchmark::State& state) {
  static const Stream stream = [] {
    Bytes payload(a2000::kProcessedVariablesBytes, 0);
    PutU16(payload, 54, 452);
    const a2000::Record record = a2000::RecordOf(a2000::DecodeProcessedVariables(payload));
    const std::string line = ",125" + a2000::FormatDataColumns(record);
    Stream s;
    while (s.bytes.size() < kStreamBytes) {
      s.bytes.insert(s.bytes.end(), line.begin(), line.end());
      ++s.frames;
    }
    return s;
  }();
  RunWalk(state, stream, [](std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t lines = 0;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      const std::string_view line = text.substr(0, end + 1);
      if (const auto record = a2000::ParseDataLine(line, ','); record.has_value()) {
        benchmark::DoNotOptimize(a2000::ReadingOf(*record, 1));
        ++lines;
      }
      text.remove_prefix(line.size());
    }
    return lines;
  });
}

// --- A-1000: processed frames of host revision 3.12.

Bytes A1000Frame() {
  aspect_a1000::ProcessedFrame frame;
  frame.revision = {'3', '.', '1', '2'};
  for (std::size_t i = 0; i < frame.values.size(); ++i) {
    frame.values[i] = static_cast<float>(i % 25) + 0.5f;
  }
  return aspect_a1000::EncodeProcessedFrame(frame);
}

std::size_t WalkA1000(std::span<const std::uint8_t> bytes) {
  std::size_t frames = 0;
  while (!bytes.empty()) {
    const aspect_a1000::Scan scan = aspect_a1000::ScanFrame(bytes);
    if (scan.verdict == aspect_a1000::Verdict::kNeedMore) {
      break;
    }
    if (scan.verdict != aspect_a1000::Verdict::kFrame) {
      bytes = bytes.subspan(1);
      continue;
    }
    const aspect_a1000::ProcessedFrame frame =
        aspect_a1000::DecodeProcessedFrame(bytes.first(scan.length));
    const aspect_a1000::VariableSlots slots =
        aspect_a1000::SlotsOf(aspect_a1000::RevisionIndexOf(frame.revision));
    benchmark::DoNotOptimize(aspect_a1000::CombinedValue(frame, slots.bis));
    ++frames;
    bytes = bytes.subspan(scan.length);
  }
  return frames;
}

void BM_AspectA1000Parser(benchmark::State& state) {
  static const Stream stream = Record(A1000Frame());
  RunWalk(state, stream, WalkA1000);
}

// --- ANEMON-I: reading lines.

std::size_t WalkAnemon(std::span<const std::uint8_t> bytes) {
  std::size_t frames = 0;
  while (!bytes.empty()) {
    const std::size_t length = anemon::FindLine(bytes);
    if (length == 0) {
      break;
    }
    if (anemon::ParseLine(bytes.first(length - 1)).verdict == anemon::LineVerdict::kAccepted) {
      ++frames;
    }
    bytes = bytes.subspan(length);
  }
  return frames;
}

void BM_AnemonParser(benchmark::State& state) {
  // The noise ends with the line feed of a line cut short, as after a plugged-in cable.
  static const Stream stream = [] {
    const std::string line = "045\t052\t072\t0000\tEVT1\r\n";
    const std::string noise("\x00\x55\xFF\n", 4);
    Stream s;
    while (s.bytes.size() < kStreamBytes) {
      s.bytes.insert(s.bytes.end(), noise.begin(), noise.end());
      s.bytes.insert(s.bytes.end(), line.begin(), line.end());
      ++s.frames;
    }
    return s;
  }();
  RunWalk(state, stream, WalkAnemon);
}

}  // namespace

BENCHMARK(BM_DatexAs3Parser);
BENCHMARK(BM_AspectA2000Parser);
BENCHMARK(BM_AspectA2000DataLines);
BENCHMARK(BM_AspectA1000Parser);
BENCHMARK(BM_AnemonParser);
