// Reading a long recording: a 200 MB session data file copied line by line (what the export
// command does) and read record by record (what a replay does). Both must run in constant
// memory; the peak resident size of the process is reported beside the throughput.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/data_file.h"
#include "platform/version.h"
#include "session/replay/track_file_reader.h"

namespace {

constexpr std::uintmax_t kRecordingBytes = 200'000'000;

std::string PumpLine(int time) {
  std::string line = "Pump," + std::to_string(time);
  for (int column = 2; column <= 19; ++column) {
    line += ", 1.25";
  }
  return line + ", 2.00,,100.00, 50.00,100.00,100.00,100.00,-1.00,-1.00,C41,,,,,,,,,,,,,,,,,\n";
}

// The recording is written once per run and removed when the program ends.
class LargeRecording {
 public:
  LargeRecording()
      : path_((std::filesystem::temp_directory_path() /
               ("peloran-bench-" + std::to_string(getpid()) + ".plr"))
                  .string()) {
    CDataFile file(nullptr, path_, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(std::string(kVersionText) + ",RelativeTime,PlasmaConcentration\n");
    file.WriteLine(",seconds,ug/ml\n");
    for (int time = 0; std::filesystem::file_size(path_) < kRecordingBytes; time += 1000) {
      for (int second = time; second < time + 1000; ++second) {
        file.WriteLine(PumpLine(second));
      }
    }
  }
  ~LargeRecording() { std::filesystem::remove(path_); }
  LargeRecording(const LargeRecording&) = delete;
  LargeRecording& operator=(const LargeRecording&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const LargeRecording& Recording() {
  static const LargeRecording recording;
  return recording;
}

void ReportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations()) *
      static_cast<std::int64_t>(std::filesystem::file_size(Recording().path())));
}

void BM_CopyLines(benchmark::State& state) {
  const std::string& path = Recording().path();
  for (auto _ : state) {
    TrackFileReader reader;
    if (reader.Open(path) != TrackFileReader::kOk) {
      state.SkipWithError("the recording cannot be opened");
      return;
    }
    std::string line;
    std::size_t bytes = 0;
    while (reader.ReadDataLine(line) == TrackFileReader::kOk) {
      bytes += line.size() + 1;
    }
    benchmark::DoNotOptimize(bytes);
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_CopyLines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state) {
  const std::string& path = Recording().path();
  for (auto _ : state) {
    TrackFileReader reader;
    if (reader.Open(path) != TrackFileReader::kOk) {
      state.SkipWithError("the recording cannot be opened");
      return;
    }
    TrackRecord record;
    double plasmaSum = 0;
    while (reader.ReadRecord(record) == TrackFileReader::kOk) {
      plasmaSum += record.values.plasmaConcentration;
    }
    benchmark::DoNotOptimize(plasmaSum);
    if (reader.SkippedLineCount() != 0) {
      state.SkipWithError("records of the recording were skipped");
    }
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_ReadRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
