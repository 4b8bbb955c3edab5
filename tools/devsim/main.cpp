// peloran-devsim: pumps and monitors on pseudo-terminals for Real sessions without devices.
//
// With --print-env the program prints the PELORAN_COM lines and goes on serving in a child
// process of its own session, while the process that printed them ends: a command
// substitution, env $(peloran-devsim ... --print-env), returns only once its command has ended
// and nothing holds its output open. The child leaves the terminal's process group, so a
// Ctrl-C meant for the session does not take the devices away while the session is still
// closing (a pump must answer the stop it is sent at the end); it ends a few seconds after the
// session has closed the last line, or on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "devsim/devsim_options.h"
#include "devsim/devsim_server.h"
#include "devsim/emulator_factory.h"
#include "platform/system_clock.h"
#include "platform/version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// SIGINT, SIGTERM and SIGHUP arrive on a descriptor the loop polls, never in a handler.
int OpenStopDescriptor() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  if (sigprocmask(SIG_BLOCK, &stops, nullptr) != 0) {
    return -1;
  }
  return signalfd(-1, &stops, SFD_CLOEXEC);
}

std::int64_t ToMs(double seconds) {
  return seconds < 0.0 ? -1 : static_cast<std::int64_t>(seconds * 1000.0);
}

void PrintPorts(const devsim::CDevsimServer& server, bool describe) {
  for (const devsim::CDevsimServer::Served& port : server.Ports()) {
    std::cout << devsim::EnvironmentLine(port.com, port.path) << "\n";
    if (describe) {
      const devsim::DeviceKind* kind = devsim::FindDeviceKind(port.type);
      char options[128];
      std::snprintf(options, sizeof options, std::string(kind->peloranOptions).c_str(), port.com);
      std::cerr << "peloran-devsim: com" << port.com << " " << kind->description << " on "
                << port.path << " (peloran-cli real " << options << ")\n";
    }
  }
  std::cout << std::flush;
}

// The summary file, replaced whole: written beside it, then renamed over it.
void WriteSummary(const devsim::CDevsimServer& server, const std::string& path) {
  if (path.empty()) {
    return;
  }
  const std::string temporary = path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << server.Summaries();
    if (!file.flush()) {
      return;
    }
  }
  std::rename(temporary.c_str(), path.c_str());
}

// The child serves; the parent reports and ends. Returns in the child only.
bool ServeInBackground() {
  const pid_t child = fork();
  if (child < 0) {
    std::cerr << "peloran-devsim: cannot start serving in the background\n";
    std::_Exit(kExitFailed);
  }
  if (child > 0) {
    std::cerr << "peloran-devsim: serving in the background as process " << child
              << "; it ends when the lines have been closed, or on SIGTERM\n";
    std::_Exit(kExitOk);
  }
  setsid();
  const int nothing = open("/dev/null", O_RDWR);
  if (nothing >= 0) {
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    close(nothing);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  devsim::DevsimOptions options;
  std::string error;
  switch (devsim::ParseDevsimOptions(arguments, options, error)) {
    case devsim::ParseOutcome::kHelp:
      std::cout << devsim::DevsimHelp();
      return kExitOk;
    case devsim::ParseOutcome::kVersion:
      std::cout << "peloran-devsim, " << kVersionText << "\n";
      return kExitOk;
    case devsim::ParseOutcome::kError:
      std::cerr << "peloran-devsim: " << error << "\n";
      return kExitUsage;
    case devsim::ParseOutcome::kRun:
      break;
  }
  signal(SIGPIPE, SIG_IGN);
  platform::SystemClock clock;
  devsim::CDevsimServer server(clock, options.printEnv ? nullptr : &std::cerr);
  if (!server.OpenPorts(std::move(options.devices), error)) {
    std::cerr << "peloran-devsim: " << error << "\n";
    return kExitFailed;
  }
  if (options.patient && !options.printEnv) {
    std::cerr << "peloran-devsim: " << options.patient->Model().Patient().Describe();
  }
  std::ofstream trace;
  if (options.patient && !options.tracePath.empty()) {
    trace.open(options.tracePath, std::ios::binary | std::ios::trunc);
    if (!trace) {
      std::cerr << "peloran-devsim: cannot write the patient trace " << options.tracePath << "\n";
      return kExitFailed;
    }
    options.patient->SetTrace(&trace);
  }
  server.SetPatient(std::move(options.patient));
  // Before anything is printed: whoever has read the lines may stop the program at once.
  const int stop = OpenStopDescriptor();
  if (stop < 0) {
    std::cerr << "peloran-devsim: cannot watch for SIGINT and SIGTERM\n";
    return kExitFailed;
  }
  PrintPorts(server, !options.printEnv);
  if (options.printEnv) {
    std::cout.flush();
    std::cerr.flush();
    ServeInBackground();
  } else {
    std::cerr << "peloran-devsim: serving; Ctrl-C ends\n";
  }
  const int result = server.Run(stop, {ToMs(options.linger_s), ToMs(options.waitOpen_s)});
  WriteSummary(server, options.summaryPath);
  return result;
}
