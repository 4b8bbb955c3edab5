// Speed of a headless replay through the command line's own code path (the replay and
// calculate commands run in this process), in virtual time; the work follows the records, not
// the seconds:
//   - a day of a Marsh propofol session (17,000 lines) replayed as a Track session (goal:
//     under 0.5 s) and as a Calculation session (goal: under 1 s);
//   - the first hour of that day with a jump of a million seconds, and of 2^31 - 1 seconds,
//     after its first minute (goal: as quick as the hour alone, under 0.1 s).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "files/data_file.h"

namespace {

std::string MakeTemporaryFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "peloran-replay-bench.XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool Run(const cli::Command& command, const std::vector<std::string>& arguments, std::string& err) {
  std::ostringstream out;
  std::ostringstream errors;
  cli::CommandContext context{out, errors};
  const bool ok = command.run(arguments, context) == cli::kExitOk;
  err = errors.str();
  return ok;
}

// A recorded day (day.plr with its report) in a folder of its own, made once.
class RecordedDay {
 public:
  RecordedDay() : folder_(MakeTemporaryFolder()) {
    std::string err;
    made_ = Run(cli::SimulateCommand(),
                {"--drug",
                 "propofol",
                 "--set",
                 "8",
                 "--weight",
                 "70",
                 "--height",
                 "170",
                 "--age",
                 "40",
                 "--mode",
                 "plasma",
                 "--target",
                 "4",
                 "--schedule",
                 "43200:2",
                 "--duration",
                 "86400",
                 "--store-interval",
                 "5",
                 "--yes",
                 "--overwrite",
                 "--out",
                 folder_,
                 "--name",
                 "day",
                 "--settings",
                 folder_ + "/peloran.ini",
                 "--save-settings"},
                err);
  }
  ~RecordedDay() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  RecordedDay(const RecordedDay&) = delete;
  RecordedDay& operator=(const RecordedDay&) = delete;

  bool Made() const { return made_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // The day's first hour as `name`.plr, every line after its first minute moved on by `gap`
  // seconds (each line written anew with its checksum).
  std::string WithGap(const std::string& name, std::int64_t gap) const {
    CDataFile day;
    CDataFile out;
    day.Open(Path("day.plr"), true, files::OverwritePolicy::Overwrite(), false, true);
    out.Open(Path(name + ".plr"), false, files::OverwritePolicy::Overwrite(), false, true);
    std::filesystem::copy_file(Path("day.pk"), Path(name + ".pk"),
                               std::filesystem::copy_options::overwrite_existing);
    std::string line;
    for (int index = 0; day.ReadLine(line) == CDataFile::kOk; ++index) {
      const std::size_t first = line.find(',');
      const std::size_t second = line.find(',', first + 1);
      if (index >= 2 && first != std::string::npos && second != std::string::npos) {
        const std::int64_t time = std::stoll(line.substr(first + 1, second - first - 1));
        if (time > 3600) {
          break;
        }
        if (time > 60) {
          line = line.substr(0, first + 1) +
                 std::to_string(std::min<std::int64_t>(time + gap, INT_MAX)) + line.substr(second);
        }
      }
      out.WriteLine(line);
    }
    return Path(name + ".plr");
  }

 private:
  std::string folder_;
  bool made_ = false;
};

const RecordedDay& Day() {
  static const RecordedDay day;
  return day;
}

void Replay(benchmark::State& state, const cli::Command& command,
            const std::vector<std::string>& arguments) {
  if (!Day().Made()) {
    state.SkipWithError("the day could not be recorded");
    return;
  }
  for (auto _ : state) {
    std::string err;
    if (!Run(command, arguments, err)) {
      state.SkipWithError(("the replay failed: " + err).c_str());
      break;
    }
  }
}

std::vector<std::string> Calculation(const std::string& recording) {
  return {recording, "--yes",        "--overwrite",
          "--out",   Day().Path(""), "--name",
          "calc",    "--settings",   Day().Path("peloran.ini")};
}

void BM_ReplayDay(benchmark::State& state) {
  Replay(state, cli::ReplayCommand(), {Day().Path("day.plr"), "--quiet"});
}

void BM_CalculateDay(benchmark::State& state) {
  std::vector<std::string> arguments = Calculation(Day().Path("day.plr"));
  arguments.push_back("--quiet");
  Replay(state, cli::CalculateCommand(), arguments);
}

void BM_ReplayHourWithAGap(benchmark::State& state) {
  const std::string path = Day().WithGap("gap" + std::to_string(state.range(0)), state.range(0));
  Replay(state, cli::ReplayCommand(), {path, "--quiet"});
}

void BM_CalculateHourWithAGap(benchmark::State& state) {
  const std::string path = Day().WithGap("gap" + std::to_string(state.range(0)), state.range(0));
  std::vector<std::string> arguments = Calculation(path);
  arguments.push_back("--quiet");
  Replay(state, cli::CalculateCommand(), arguments);
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReplayDay)->Apply(Configure);
BENCHMARK(BM_CalculateDay)->Apply(Configure);
BENCHMARK(BM_ReplayHourWithAGap)->Arg(0)->Arg(1'000'000)->Arg(INT_MAX)->Apply(Configure);
BENCHMARK(BM_CalculateHourWithAGap)->Arg(0)->Arg(1'000'000)->Arg(INT_MAX)->Apply(Configure);

}  // namespace
