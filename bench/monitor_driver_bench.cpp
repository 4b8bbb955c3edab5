// A monitor driver's work per received frame: one frame arrives on a scripted line, the
// session's worker loop polls (CheckForData with the time-out rules), and the driver frames,
// checks and stores it and writes its dump line. The clock moves on by the monitor's frame
// interval between frames, so periodic requests and time-out rules run as in a session.
// Goal: at most 5 us of CPU per frame.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_session.h"
#include "devices/monitors/anemon_monitor.h"
#include "devices/monitors/aspect_a1000.h"
#include "devices/monitors/aspect_a1000_protocol.h"
#include "devices/monitors/aspect_a2000.h"
#include "devices/monitors/aspect_a2000_protocol.h"
#include "devices/monitors/datex_as3.h"
#include "devices/monitors/datex_as3_protocol.h"
#include "testing/fake_serial_line.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPort = 1;

std::string AsText(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The log files of one run, in a folder of their own that goes when the run ends.
class LogFolder {
 public:
  LogFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("peloran-monitor-bench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~LogFolder() { std::filesystem::remove_all(path_); }
  LogFolder(const LogFolder&) = delete;
  LogFolder& operator=(const LogFolder&) = delete;

  std::string Base() const { return (path_ / "case").string(); }

 private:
  std::filesystem::path path_;
};

// Feeds `frames` in turn, one per interval, and polls once after each; every poll must store
// new values.
void RunFrames(benchmark::State& state, CMonitorDriver& monitor, bench::BenchSession& session,
               platform::FakeSerialLine& line, const std::vector<std::string>& frames,
               std::uint32_t interval_ms) {
  std::size_t next = 0;
  for (auto _ : state) {
    session.clock.Advance(interval_ms);
    line.QueueInput(frames[next]);
    next = (next + 1) % frames.size();
    if (monitor.CheckForData(true, 0) != CMonitorDriver::kNewValues) {
      state.SkipWithError("a frame stored no values");
      return;
    }
    line.TakeWritten();
  }
}

// --- ANEMON-I: a reading line a second.

void BM_AnemonFrame(benchmark::State& state) {
  LogFolder folder;
  bench::BenchSession session;
  platform::FakeSerialLineProvider lines;
  CAnemonMonitor monitor(&lines, nullptr, session.clock);
  monitor.SetBaseFileName(folder.Base());
  monitor.OpenPortByNumber(kPort, CAnemonMonitor::BaudOfSpeedIndex(1), 2, 8, 0, 0);
  if (monitor.Connect(session) != CMonitorDriver::kConnected) {
    state.SkipWithError("monitor not connected");
    return;
  }
  RunFrames(state, monitor, session, lines.Line(kPort), {"045\t052\t072\t0000\tEVT1\r\n"}, 1000);
}

// --- Datex AS/3: a physiological record a second, answering the driver's requests.

std::string DatexFrame(std::uint32_t time_s) {
  Bytes record(datex_as3::kHeaderSize + datex_as3::kPhysiologicalSize, 0);
  PutU16(record, 0, static_cast<std::uint16_t>(record.size()));
  record[3] = 3;
  PutU16(record, 6, static_cast<std::uint16_t>(time_s));
  record[16 + 2] = datex_as3::kPhysiologicalType;
  record[16 + 5] = datex_as3::kEndOfDescriptors;
  const std::size_t basic = datex_as3::kHeaderSize + datex_as3::kBasicRecordOffset;
  for (const std::size_t group :
       {datex_as3::kEcgGroup, datex_as3::kNibpGroup, datex_as3::kSpO2Group, datex_as3::kCo2Group}) {
    record[basic + group] = 0x03;  // status: present and valid
    for (std::size_t value = 0; value < 4; ++value) {
      // 60: within every range in hundredths and in whole units alike.
      PutU16(record, basic + group + 6 + 2 * value, 60);
    }
  }
  return AsText(datex_as3::BuildFrame(record));
}

void BM_DatexAs3Frame(benchmark::State& state) {
  LogFolder folder;
  bench::BenchSession session;
  platform::FakeSerialLineProvider lines;
  CDatexAS3 monitor(&lines, nullptr, session.clock);
  monitor.SetBaseFileName(folder.Base());
  monitor.OpenPortByNumber(kPort, CDatexAS3::kBaud, CDatexAS3::kParity, CDatexAS3::kDataBits,
                           CDatexAS3::kStopBits, 0);
  if (monitor.Connect(session) != CMonitorDriver::kConnected) {
    state.SkipWithError("monitor not connected");
    return;
  }
  std::vector<std::string> frames;
  for (std::uint32_t second = 1; second <= 64; ++second) {
    frames.push_back(DatexFrame(second));
  }
  RunFrames(state, monitor, session, lines.Line(kPort), frames, 1000);
}

// --- A-1000: processed frames of host revision 3.12, about three a second.

std::string A1000Frame(float bis) {
  aspect_a1000::ProcessedFrame frame;
  frame.revision = {'3', '.', '1', '2'};
  for (std::size_t i = 0; i < frame.values.size(); ++i) {
    frame.values[i] = 10.0f;
  }
  const aspect_a1000::VariableSlots slots = aspect_a1000::SlotsOf(aspect_a1000::kRevision312);
  for (const std::size_t channel : {aspect_a1000::kChannel12, aspect_a1000::kChannel34}) {
    frame.values[channel * aspect_a1000::kVariableCount + slots.bis] = bis;
  }
  return AsText(aspect_a1000::EncodeProcessedFrame(frame));
}

void BM_AspectA1000Frame(benchmark::State& state) {
  LogFolder folder;
  bench::BenchSession session;
  platform::FakeSerialLineProvider lines;
  CAspectA1000 monitor(&lines, nullptr, session.clock);
  monitor.SetBaseFileName(folder.Base());
  monitor.OpenPortByNumber(kPort, CAspectA1000::kBaud, 0, 8, 0, 0);
  lines.Line(kPort).ScriptChunks({A1000Frame(50.0f)});
  if (monitor.Connect(session) != CMonitorDriver::kConnected) {
    state.SkipWithError("monitor not connected");
    return;
  }
  std::vector<std::string> frames;
  for (int i = 0; i < 16; ++i) {
    frames.push_back(A1000Frame(40.0f + static_cast<float>(i)));
  }
  RunFrames(state, monitor, session, lines.Line(kPort), frames, 330);
}

// --- A-2000: processed variables a second, after the handshake and the revision.

// The monitor's side: acknowledges the handshake and answers the revision request (1.07).
class A2000Device {
 public:
  explicit A2000Device(platform::FakeSerialLine& line) {
    line.SetResponder([this](platform::FakeSerialLine& l, std::string_view written) {
      held_.insert(held_.end(), written.begin(), written.end());
      Answer(l);
    });
  }

 private:
  void Answer(platform::FakeSerialLine& line) {
    while (held_.size() >= a2000::kDataHeaderSize) {
      const std::size_t length =
          a2000::kDataFrameOverhead + (held_[18] | (static_cast<std::size_t>(held_[19]) << 8));
      if (held_.size() < length) {
        return;
      }
      const std::uint16_t sequenceId = static_cast<std::uint16_t>(held_[2] | (held_[3] << 8));
      const std::uint32_t id = held_[12] | (static_cast<std::uint32_t>(held_[13]) << 8);
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(length));
      if (id == 116) {
        line.QueueInput(AsText(a2000::BuildShortMessage(sequenceId, a2000::kTypeAck)));
      } else if (id == 1004) {
        Bytes revision(a2000::kRevisionBytes, 0);
        revision[12] = 1;  // serial-port (FPGA) revision 1.07
        revision[13] = 7;
        const std::size_t kind = *a2000::FindMessageKind(a2000::kRevisionId);
        line.QueueInput(AsText(a2000::BuildDataMessage(kind, ++sequence_, 0, revision)));
      }
    }
  }

  std::vector<std::uint8_t> held_;
  std::uint16_t sequence_ = 100;
};

std::string A2000Frame(std::uint16_t sequence) {
  Bytes payload(a2000::kProcessedVariablesBytes, 0);
  PutU16(payload, 48, 120);
  PutU16(payload, 50, 1250);
  PutU16(payload, 54, 452);
  PutU16(payload, 58, 455);
  PutU16(payload, 62, 3500);
  PutU16(payload, 64, 950);
  const std::size_t kind = *a2000::FindMessageKind(a2000::kProcessedVariablesId);
  return AsText(a2000::BuildDataMessage(kind, sequence, sequence, payload));
}

void BM_AspectA2000Frame(benchmark::State& state) {
  LogFolder folder;
  bench::BenchSession session;
  platform::FakeSerialLineProvider lines;
  A2000Device device(lines.Line(kPort));
  CAspectA2000 monitor(&lines, nullptr, session.clock);
  monitor.SetBaseFileName(folder.Base());
  monitor.OpenPortByNumber(kPort, CAspectA2000::kBaud, 0, 8, 0, 0);
  if (monitor.Connect(session) != CMonitorDriver::kConnected ||
      monitor.GetRevisionIndex() == CEegMonitor::kRevisionUnknown) {
    state.SkipWithError("monitor not connected");
    return;
  }
  std::vector<std::string> frames;
  for (std::uint16_t sequence = 200; sequence < 264; ++sequence) {
    frames.push_back(A2000Frame(sequence));
  }
  RunFrames(state, monitor, session, lines.Line(kPort), frames, 1000);
}

}  // namespace

BENCHMARK(BM_AnemonFrame)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DatexAs3Frame)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AspectA1000Frame)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AspectA2000Frame)->Repetitions(5)->ReportAggregatesOnly(true);
