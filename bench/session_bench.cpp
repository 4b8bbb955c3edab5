// Speed of a headless session through the command line's own code path (the simulate command
// run in this process, files written as in any session), in virtual time:
//   - 24 hours of a Marsh propofol session with simulate-fast (goal: under 0.05 s of wall
//     time) and without it (goal: under 0.3 s);
//   - the same day beside a busy process pinned to the same core (goal: at most twice the idle
//     figure: the session's threads take their turns whatever the neighbour does);
//   - an hour of closed loop rehearsed with the Bayes method (goal: under 0.3 s), also without
//     the information lines on the output.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

std::string MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "peloran-bench.XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A process that only computes, pinned with this one to the first core while it lives.
class BusyNeighbour {
 public:
  BusyNeighbour() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_getaffinity(0, sizeof saved_, &saved_);
    sched_setaffinity(0, sizeof one, &one);
    pid_ = fork();
    if (pid_ == 0) {
      volatile unsigned long spin = 0;
      while (true) {
        spin = spin + 1;
      }
    }
  }
  ~BusyNeighbour() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    sched_setaffinity(0, sizeof saved_, &saved_);
  }
  BusyNeighbour(const BusyNeighbour&) = delete;
  BusyNeighbour& operator=(const BusyNeighbour&) = delete;

 private:
  cpu_set_t saved_{};
  pid_t pid_ = -1;
};

// Runs `simulate` with the options into a folder of its own, once per iteration.
void RunSimulate(benchmark::State& state, std::vector<std::string> options) {
  const std::string folder = MakeTemporaryFolder();
  options.insert(options.end(), {"--yes", "--overwrite", "--out", folder, "--name", "bench",
                                 "--settings", folder + "/peloran.ini"});
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    cli::CommandContext context{out, err};
    if (cli::SimulateCommand().run(options, context) != cli::kExitOk) {
      state.SkipWithError(("simulate failed: " + err.str()).c_str());
      break;
    }
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

std::vector<std::string> MarshDay(bool fast) {
  std::vector<std::string> options = {
      "--drug",     "propofol", "--set",      "8",      "--weight",         "70",       "--height",
      "170",        "--age",    "40",         "--mode", "plasma",           "--target", "4",
      "--schedule", "43200:2",  "--duration", "86400",  "--store-interval", "5"};
  if (fast) {
    options.push_back("--fast");
  }
  return options;
}

void BM_DayFast(benchmark::State& state) {
  RunSimulate(state, MarshDay(true));
}

void BM_DayVirtualTime(benchmark::State& state) {
  RunSimulate(state, MarshDay(false));
}

void BM_DayVirtualTimeBesideABusyProcess(benchmark::State& state) {
  const BusyNeighbour neighbour;
  RunSimulate(state, MarshDay(false));
}

std::vector<std::string> BayesHour(bool quiet) {
  std::vector<std::string> options = {
      "--drug",   "propofol",     "--set", "0",        "--weight", "70",
      "--height", "170",          "--age", "40",       "--mode",   "closed-loop",
      "--bayes",  "--bis-target", "50",    "--target", "2",        "--closed-loop-on",
      "120",      "--duration",   "3600"};
  if (quiet) {
    options.push_back("--quiet");
  }
  return options;
}

void BM_ClosedLoopBayesHour(benchmark::State& state) {
  RunSimulate(state, BayesHour(false));
}

// The same hour without the information lines on the output: the user-interface thread is then
// woken only for questions, which shows what its hand-overs cost.
void BM_ClosedLoopBayesHourQuiet(benchmark::State& state) {
  RunSimulate(state, BayesHour(true));
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DayFast)->Apply(Configure);
BENCHMARK(BM_DayVirtualTime)->Apply(Configure);
BENCHMARK(BM_DayVirtualTimeBesideABusyProcess)->Apply(Configure);
BENCHMARK(BM_ClosedLoopBayesHour)->Apply(Configure);
BENCHMARK(BM_ClosedLoopBayesHourQuiet)->Apply(Configure);

}  // namespace
