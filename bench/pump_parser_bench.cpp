// Throughput of the pump reply parsers over a recorded byte stream: about 1 MB of valid
// replies with a few bytes of line noise between them, scanned as each driver scans what the
// pump sends and every reply taken read into its values. Goal: at least 50 MB/s per parser.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "devices/pumps/alaris_protocol.h"
#include "devices/pumps/fresenius_protocol.h"
#include "devices/pumps/graseby_protocol.h"
#include "devices/pumps/harvard_protocol.h"

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kStreamBytes = 1 << 20;

struct Stream {
  std::string bytes;
  std::size_t replies = 0;
};
// `replies` repeated, each after `noise`, until the stream holds kStreamBytes.
Stream Record(std::string_view noise, std::initializer_list<std::string> replies) {
  Stream stream;
  while (stream.bytes.size() < kStreamBytes) {
    for (const std::string& reply : replies) {
      stream.bytes += noise;
      stream.bytes += reply;
      ++stream.replies;
    }
  }
  return stream;
}

template <class Walk>
void RunWalk(benchmark::State& state, const Stream& stream, Walk walk) {
  for (auto _ : state) {
    const std::size_t replies = walk(std::string_view(stream.bytes));
    if (replies != stream.replies) {
      state.SkipWithError("the parser did not take every reply of the stream");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes.size()));
}

// --- Graseby 3400: CHKR and TOTL replies.

std::string GrasebyReply(std::string_view body) {
  const std::string frame = "<" + std::string(body) + ">";
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", graseby::Checksum(frame));
  return frame + digits + "\r";
}

std::size_t WalkGraseby(std::string_view text) {
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size());
  std::size_t replies = 0;
  while (!bytes.empty()) {
    const graseby::FrameScan scan = graseby::ScanReply(bytes);
    if (scan.status == graseby::FrameStatus::kNeedMore) {
      break;
    }
    if (scan.status == graseby::FrameStatus::kInvalid) {
      bytes = bytes.subspan(1);
      continue;
    }
    const std::span<const std::uint8_t> frame = bytes.first(scan.length);
    const std::string_view body = graseby::ReplyBody(frame);
    if (graseby::ReplyChecksumMatches(frame)) {
      const bool total = body.substr(2, 4) == "TOTL";
      const graseby::ReplyCheck check = graseby::CheckReply(
          body, total ? graseby::Command::kTotal : graseby::Command::kCheckRate);
      double total_ml = 0;
      if (check.kind == graseby::ReplyKind::kValid &&
          (!total || graseby::ParseTotal(body, total_ml))) {
        benchmark::DoNotOptimize(total_ml);
        ++replies;
      }
    }
    bytes = bytes.subspan(scan.length);
  }
  return replies;
}

void BM_GrasebyParser(benchmark::State& state) {
  static const Stream stream =
      Record("\x00\x55"sv, {GrasebyReply("OKCHKRINFS"), GrasebyReply("OKTOTLINFS0001234")});
  RunWalk(state, stream, WalkGraseby);
}

// --- Harvard 22: VOL query replies (the driver scans for the command it sent).

std::size_t WalkHarvard(std::string_view bytes) {
  const std::size_t dataLength = harvard::Entry(harvard::Command::kQueryVolume).dataLength;
  std::size_t replies = 0;
  while (!bytes.empty()) {
    const harvard::ScanResult scan = harvard::ScanReply(bytes, dataLength);
    if (scan.kind == harvard::ScanResult::Kind::kNeedMore) {
      break;
    }
    if (scan.kind == harvard::ScanResult::Kind::kInvalid) {
      bytes.remove_prefix(1);
      continue;
    }
    benchmark::DoNotOptimize(harvard::InterpretPrompt(scan.reply.prompt, 20.0));
    if (harvard::ParseNumber(scan.reply.data).has_value()) {
      ++replies;
    }
    bytes.remove_prefix(scan.length);
  }
  return replies;
}

void BM_HarvardParser(benchmark::State& state) {
  static const Stream stream = Record("\x00\x55"sv, {"\r\n 12.3400\r\n>"});
  RunWalk(state, stream, WalkHarvard);
}

// --- Fresenius: the base's polls, acknowledgements and a pump's rate-and-status replies.

std::size_t WalkFresenius(std::string_view bytes) {
  fresenius::LinkDecoder decoder;
  std::size_t replies = 0;
  for (const char c : bytes) {
    const fresenius::LinkDecoder::Event event = decoder.Feed(static_cast<std::uint8_t>(c));
    if (event.kind != fresenius::LinkDecoder::Kind::kFrame) {
      continue;
    }
    const std::optional<fresenius::StatusReading> status = fresenius::ParseStatus(event.frame.text);
    const std::optional<int> rate = fresenius::RateTenths(event.frame.text);
    if (status.has_value() && rate.has_value()) {
      ++replies;
    }
  }
  return replies;
}

void BM_FreseniusParser(benchmark::State& state) {
  static const Stream stream =
      Record("\x05\x06"sv, {fresenius::BuildLinkFrame(1, "d007Dc50;00a0000b00")});
  RunWalk(state, stream, WalkFresenius);
}

// --- Alaris TIVA: status and rate replies, binary and as hexadecimal text.

template <bool kHexText>
std::size_t WalkAlaris(std::string_view bytes) {
  std::size_t replies = 0;
  while (!bytes.empty()) {
    const alaris::ScanResult scan =
        kHexText ? alaris::ScanHexFrame(bytes) : alaris::ScanFrame(bytes);
    if (scan.kind == alaris::ScanResult::Kind::kNeedMore) {
      break;
    }
    if (scan.kind == alaris::ScanResult::Kind::kInvalid) {
      bytes.remove_prefix(1);
      continue;
    }
    benchmark::DoNotOptimize(alaris::InterpretStatus(scan.text));
    benchmark::DoNotOptimize(alaris::ParseNumber(scan.text));
    ++replies;
    bytes.remove_prefix(scan.length);
  }
  return replies;
}

void BM_AlarisParser(benchmark::State& state) {
  static const Stream stream = Record("\x00\x55"sv, {alaris::BuildFrame(1, "0,ST = INFUSING"),
                                                     alaris::BuildFrame(1, "0,RT = 60.0ml/h")});
  RunWalk(state, stream, WalkAlaris<false>);
}

void BM_AlarisHexTextParser(benchmark::State& state) {
  static const Stream stream =
      Record("\r\n"sv, {alaris::ToHexText(alaris::BuildFrame(1, "0,ST = INFUSING")),
                        alaris::ToHexText(alaris::BuildFrame(1, "0,RT = 60.0ml/h"))});
  RunWalk(state, stream, WalkAlaris<true>);
}

}  // namespace

BENCHMARK(BM_GrasebyParser);
BENCHMARK(BM_HarvardParser);
BENCHMARK(BM_FreseniusParser);
BENCHMARK(BM_AlarisParser);
BENCHMARK(BM_AlarisHexTextParser);
