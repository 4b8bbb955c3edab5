// Runs the built peloran-cli with fixed arguments (no shell between: every argument reaches
// the program as it is) and collects its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace cli_test {

// The status stays -1 when the program could not be started or was ended by a signal, so a test
// that expects 0, 1 or 2 fails then.
struct CliResult {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs the program at `path` (no search of PATH) with `arguments`.
inline CliResult RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  testing_support::TempDir dir;
  const std::string outPath = dir.File("stdout");
  const std::string errPath = dir.File("stderr");
  std::vector<std::string> words = {path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  char* environment[] = {nullptr};
  pid_t pid = 0;
  CliResult result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      result.exitStatus = WEXITSTATUS(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = testing_support::ReadFileBytes(outPath);
  result.err = testing_support::ReadFileBytes(errPath);
  return result;
}

// The arguments of `command` for the patient most command-line tests rehearse: propofol on
// its first parameter set, 70 kg, 170 cm, 40 years; `more` follows.
inline std::vector<std::string> TypicalAdultPropofol(const std::string& command,
                                                     const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {command, "--drug",   "propofol", "--set", "0", "--weight",
                                        "70",    "--height", "170",      "--age", "40"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// An empty settings file of the test's own in `dir` (created once), so that the user's settings
// play no part and the session runs on the defaults and the options.
inline std::string SettingsFileIn(const testing_support::TempDir& dir) {
  const std::string path = dir.File("peloran.ini");
  if (!std::filesystem::exists(path)) {
    testing_support::WriteFileBytes(path, "");
  }
  return path;
}

inline CliResult RunCli(const std::vector<std::string>& arguments) {
  return RunProgram(PELORAN_CLI_PATH, arguments);
}

}  // namespace cli_test
