// Speed of a headless session: 24 hours of a Marsh propofol session run by the built
// peloran-cli in virtual time, with simulate-fast (goal: under 1 s of wall time) and without
// it (goal: under 10 s), files written as in any session. The program is looked for beside
// this benchmark's build folder (../peloran-cli), or where PELORAN_CLI names it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kDay = "86400";

std::string CliPath() {
  if (const char* path = std::getenv("PELORAN_CLI"); path != nullptr && *path != '\0') {
    return path;
  }
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path().parent_path() / "peloran-cli").string();
}

std::string MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "peloran-bench.XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Runs the program with `arguments`, its output to /dev/null; the exit status, or -1.
int Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& word : arguments) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* environment[] = {nullptr};
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment) == 0) {
    int waited = 0;
    if (waitpid(pid, &waited, 0) == pid && WIFEXITED(waited)) {
      status = WEXITSTATUS(waited);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

void RunDay(benchmark::State& state, bool fast) {
  const std::string folder = MakeTemporaryFolder();
  std::vector<std::string> arguments = {CliPath(),    "simulate",   "--drug",
                                        "propofol",   "--set",      "8",
                                        "--weight",   "70",         "--height",
                                        "170",        "--age",      "40",
                                        "--mode",     "plasma",     "--target",
                                        "4",          "--schedule", "43200:2",
                                        "--duration", kDay,         "--store-interval",
                                        "5",          "--yes",      "--overwrite",
                                        "--out",      folder,       "--name",
                                        "day",        "--settings", folder + "/peloran.ini"};
  if (fast) {
    arguments.push_back("--fast");
  }
  for (auto _ : state) {
    if (Run(arguments) != 0) {
      state.SkipWithError("peloran-cli simulate failed (is it built?)");
      break;
    }
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

void BM_DayFast(benchmark::State& state) {
  RunDay(state, true);
}

void BM_DayVirtualTime(benchmark::State& state) {
  RunDay(state, false);
}

BENCHMARK(BM_DayFast)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayVirtualTime)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
