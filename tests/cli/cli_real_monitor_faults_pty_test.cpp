// Drills of the monitor drivers against the emulators of peloran-devsim over real
// pseudo-terminals: peloran-cli real runs a short Real session with the monitors on the
// emulators' lines while their fault plans and value scripts play silence, garbage, wrong
// checksums, values out of range, low signal quality and unsupported revisions. Each drill
// checks the statuses of the summary, the messages, and the values in the checked data lines
// the drivers wrote.
//
// The devices run on the wall clock and their time starts when the line is first opened, a
// moment before the session's second 0: every second a drill looks at lies at least two
// seconds away from a change of the emulator, so that the check holds whatever that moment
// is. Nothing here sleeps: the emulator's lines are read with a bounded poll, and the session
// is as long as its --duration.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "files/file_size_limit.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

// peloran-devsim is built next to peloran-cli.
std::string DevsimPath() {
  return (std::filesystem::path(PELORAN_CLI_PATH).parent_path() / "peloran-devsim").string();
}

// How long the emulator may take to name its lines.
constexpr int kEmulatorPatience_ms = 10000;

// peloran-devsim serving the devices of `arguments` in the foreground, ended with SIGTERM.
class Emulators {
 public:
  explicit Emulators(const std::vector<std::string>& arguments) {
    int output[2] = {-1, -1};
    if (pipe(output) != 0) {
      return;
    }
    std::vector<std::string> words = {DevsimPath()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* environment[] = {nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environment) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    output_ = output[0];
  }
  ~Emulators() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) {
      close(output_);
    }
  }
  Emulators(const Emulators&) = delete;
  Emulators& operator=(const Emulators&) = delete;

  // The device path of each of the `count` lines, by port number ("PELORAN_COM1=/dev/pts/3"
  // gives 1 -> "/dev/pts/3"); fewer when the program did not name them all in time.
  std::map<int, std::string> ReadLines(std::size_t count) {
    std::map<int, std::string> lines;
    std::string pending;
    while (lines.size() < count) {
      pollfd readable{output_, POLLIN, 0};
      if (poll(&readable, 1, kEmulatorPatience_ms) <= 0) {
        break;
      }
      char buffer[512];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end = pending.find('\n'); end != std::string::npos;
           end = pending.find('\n')) {
        ReadPortLine(pending.substr(0, end), lines);
        pending.erase(0, end + 1);
      }
    }
    return lines;
  }

 private:
  static void ReadPortLine(const std::string& line, std::map<int, std::string>& lines) {
    constexpr std::string_view kPrefix = "PELORAN_COM";
    const std::size_t equals = line.find('=');
    if (line.rfind(kPrefix, 0) != 0 || equals == std::string::npos) {
      return;
    }
    lines[std::stoi(line.substr(kPrefix.size(), equals - kPrefix.size()))] =
        line.substr(equals + 1);
  }

  pid_t pid_ = -1;
  int output_ = -1;
};

// What a data file holds in column `column` on the line of session second `second`; kNoLine
// when the file has no line for that second.
struct ValueCheck {
  std::string file;  // "case.plr", "case.dtx", ...
  std::string column;
  int second = 0;
  std::string value;
};
constexpr const char* kNoLine = "(no line)";

// Whether any line of the session seconds `first` to `last` holds `value` in `column`: for a
// value that the drivers write on a line whose second the devices' pace leaves open.
struct SpanCheck {
  std::string file;
  std::string column;
  std::string value;
  int first = 0;
  int last = 0;
  bool held = false;
};

struct Drill {
  std::string name;
  std::vector<std::string> devices;   // peloran-devsim's arguments
  std::size_t lines = 0;              // the devices' lines, com1 upwards
  std::vector<std::string> monitors;  // peloran-cli real's monitor options
  int duration_s = 0;
  int exitStatus = 0;
  std::vector<std::string> summary;   // lines the summary on stdout holds
  std::vector<std::string> messages;  // texts on stderr
  std::vector<ValueCheck> values;
  std::vector<SpanCheck> spans = {};
  // The largest file the session may write, as on a full disk (0: no limit).
  std::uintmax_t fileSizeLimit_bytes = 0;
};

// gtest names a drill by its name.
void PrintTo(const Drill& drill, std::ostream* out) {
  *out << drill.name;
}

// Column `column` of the checked lines of a data file, by session second: the first line
// naming `column` is the header, and every line after it whose time column holds a whole
// number is a data line.
std::map<int, std::string> ValuesBySecond(const std::string& path, const std::string& column) {
  std::map<int, std::string> values;
  std::optional<std::vector<std::string>> header;
  for (const std::string& line : cli_test::ReadCheckedLines(path)) {
    const std::vector<std::string> columns = cli_test::Columns(line);
    if (!header) {
      if (std::find(columns.begin(), columns.end(), column) != columns.end()) {
        header = columns;
      }
      continue;
    }
    const auto timeColumn = std::find_if(header->begin(), header->end(), [](const std::string& c) {
      return c == "Time" || c == "RelativeTime";
    });
    const auto time = static_cast<std::size_t>(timeColumn - header->begin());
    const auto wanted = static_cast<std::size_t>(std::find(header->begin(), header->end(), column) -
                                                 header->begin());
    if (time >= columns.size() || wanted >= columns.size() || columns[time].empty() ||
        columns[time].find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::string value = columns[wanted];
    value.erase(0, value.find_first_not_of(' '));
    values.emplace(std::stoi(columns[time]), std::move(value));
  }
  return values;
}

std::optional<std::string> ValueAt(const std::string& path, const std::string& column, int second) {
  const std::map<int, std::string> values = ValuesBySecond(path, column);
  const auto found = values.find(second);
  if (found == values.end()) {
    return std::nullopt;
  }
  return found->second;
}

// The seconds from `first` to `last` at which a data file holds `value` in `column`.
std::vector<int> SecondsHolding(const std::string& path, const std::string& column,
                                const std::string& value, int first, int last) {
  std::vector<int> seconds;
  for (const auto& [second, held] : ValuesBySecond(path, column)) {
    if (second >= first && second <= last && held == value) {
      seconds.push_back(second);
    }
  }
  return seconds;
}

std::string Summary(const std::string& name, const std::string& line, int status,
                    const std::string& text) {
  return name + ", line " + line + ": status " + std::to_string(status) + " " + text + "\n";
}

const std::string kAs3 = "Anaesthesia monitor (Datex AS/3)";
const std::string kA1000 = "EEG monitor (Aspect A-1000)";
const std::string kA2000 = "EEG monitor (Aspect A-2000)";
const std::string kAnemon = "Analgesia-index monitor (ANEMON-I)";

std::vector<Drill> Drills() {
  return {
      // Every monitor falls silent at device second 2. Its last values stay valid for 15 s
      // (the lines at second 12 still carry them) and are gone at second 18, the session's
      // last line; the time-out rules have raised the statuses by then.
      {"SilenceEndsInTheTimeOutStatuses",
       {"--monitor", "as3", "--set", "hr=66", "--fault", "silence@2+100", "--monitor", "a2000",
        "--set", "bis=57", "--fault", "silence@2+100", "--monitor", "anemon", "--set", "index=61",
        "--fault", "silence@2+100"},
       3,
       {"--monitor-port", "com1", "--eeg-type", "a2000", "--eeg-port", "com2", "--anemon-port",
        "com3"},
       18,
       0,
       {Summary(kAs3, "Com1", 40, "NO STRING RECEIVED. CHECK CONNECTION"),
        Summary(kA2000, "Com2", 41, "DEVICE NOT FOUND! PLEASE CONNECT DEVICE"),
        Summary(kAnemon, "Com3", 41, "DEVICE NOT FOUND! PLEASE CONNECT DEVICE")},
       {},
       {{"case.dtx", "ECGHeart", 0, "66.00"},
        {"case.dtx", "ECGHeart", 12, "66.00"},
        {"case.dtx", "ECGHeart", 18, kNoLine},
        {"case.anm", "CurrentAnalgesiaIndex", 0, "61.00"},
        {"case.anm", "CurrentAnalgesiaIndex", 12, "61.00"},
        {"case.anm", "CurrentAnalgesiaIndex", 18, kNoLine},
        {"case.plr", "BIS", 0, "57.00"},
        {"case.plr", "BIS", 18, "-1.00"}}},
      // Faults that last to the end: the A-2000 without processed values for more than a
      // second (38), the AS/3 with wrong checksums (39), the ANEMON-I with values it cannot
      // measure (40, a heart rate of 301), which never reaches its data line: the last good
      // heart rate stays.
      {"WireFaultsToTheEndRaiseTheirStatuses",
       {"--monitor", "as3", "--fault", "checksum@2+100", "--monitor", "a2000", "--fault",
        "silence@2+100", "--monitor", "anemon", "--set", "hr=66", "--fault", "range@2+100"},
       3,
       {"--monitor-port", "com1", "--eeg-type", "a2000", "--eeg-port", "com2", "--anemon-port",
        "com3"},
       6,
       0,
       {Summary(kAs3, "Com1", 39, "Error in received string"),
        Summary(kA2000, "Com2", 38, "NO DATA. CHECK CONNECTION"),
        Summary(kAnemon, "Com3", 40, "NO STRING RECEIVED. CHECK CONNECTION")},
       {},
       {{"case.anm", "HR", 0, "66.00"}, {"case.anm", "HR", 4, "66.00"}}},
      // Garbage and cut-off frames from device second 2 to 5; the A-1000's BIS steps from 57
      // to 40 at second 5: fresh values after the fault prove that the drivers found their
      // frames again.
      {"GarbageAndCutFramesAreRecoveredFrom",
       {"--monitor", "a1000", "--script", "@bis-step", "--fault", "garbage@2+3", "--monitor", "as3",
        "--set", "hr=66", "--fault", "cutoff@2+3", "--monitor", "anemon", "--script", "@index-step",
        "--fault", "garbage@2+3"},
       3,
       {"--eeg-port", "com1", "--monitor-port", "com2", "--anemon-port", "com3"},
       10,
       0,
       {Summary(kA1000, "Com1", 0, "Ok"), Summary(kAs3, "Com2", 0, "Ok"),
        Summary(kAnemon, "Com3", 0, "Ok")},
       {},
       {{"case.plr", "BIS", 2, "57.00"},
        {"case.plr", "BIS", 8, "40.00"},
        {"case.dtx", "ECGHeart", 8, "66.00"},
        {"case.anm", "CurrentAnalgesiaIndex", 2, "61.00"},
        {"case.anm", "CurrentAnalgesiaIndex", 8, "52.00"}}},
      // The A-2000's BIS is used down to an SQI of 15 exactly; at 14.9 (from device second 5)
      // it is withheld and the status says why.
      {"TheSignalQualityGateLetsFifteenThroughButNotFourteenPointNine",
       {"--monitor", "a2000", "--set", "bis=57", "--script", "@sqi-step"},
       1,
       {"--eeg-type", "a2000", "--eeg-port", "com1"},
       10,
       0,
       {Summary(kA2000, "Com1", 37, "Data invalid. Too low SQI")},
       {},
       {{"case.plr", "SQI", 2, "15.00"},
        {"case.plr", "BIS", 2, "57.00"},
        {"case.plr", "SQI", 8, "14.90"},
        {"case.plr", "BIS", 8, "-1.00"}}},
      // An A-1000 at host revision 2.51 is read, and its revision heads the data file; an
      // AS/3 at an interface level the program does not read is refused with its message.
      {"RevisionsTheProgramReadsAndOneItRefuses",
       {"--monitor", "a1000", "--set", "revision=2.51", "--set", "bis=57", "--monitor", "as3",
        "--fault", "revision@0+100"},
       2,
       {"--eeg-port", "com1", "--monitor-port", "com2"},
       4,
       0,
       {Summary(kA1000, "Com1", 0, "Ok"), Summary(kAs3, "Com2", 39, "Error in received string")},
       {"Your Datex AS-3 revision is not supported"},
       {{"case.plr", "BIS", 2, "57.00"}}},
      // The AS/3's cuff measures from device second 0 to 8 (the label info carries bit 5) and
      // then shows the reading taken at its end, 130 mmHg. The driver marks the first record
      // after the end with bit 15 ("8000"), and that record only: the ones after it show 0.
      // The monitor answers one request in three, so each record is the newest for three
      // request periods (3 s) and at least one data line, 2 s apart, shows it. The marked
      // record arrives between device seconds 8 and 11.1 and gives way between 11 and 14.3;
      // with the session's second 0 up to a second after the device's, the mark stands on
      // some line from 8 to 14 and on none before or after.
      {"NibpNewDataIsMarkedWhereAMeasurementEndsAndNowhereElse",
       {"--monitor", "as3", "--set", "answer_every=3", "--set", "nibp_interval=60", "--set",
        "nibp_duration=8", "--script", "@nibp-step"},
       1,
       {"--monitor-port", "com1"},
       22,
       0,
       {Summary(kAs3, "Com1", 0, "Ok")},
       {},
       {{"case.dtx", "NIBPLab", 2, "20"},
        {"case.dtx", "NIBPLab", 4, "20"},
        {"case.dtx", "NIBPSys", 4, "100.00"},
        {"case.dtx", "NIBPLab", 18, "0"},
        {"case.dtx", "NIBPLab", 22, "0"},
        {"case.dtx", "NIBPSys", 22, "130.00"}},
       {{"case.dtx", "NIBPLab", "8000", 0, 6, false},
        {"case.dtx", "NIBPLab", "8000", 8, 14, true},
        {"case.dtx", "NIBPLab", "8000", 16, 22, false}}},
      // A disk that takes 3.5 kB a file: the AS/3's data file (1.4 kB of headers, a line of
      // about 670 bytes every 2 s) is full by second 6, while the session data file (1.9 kB at
      // second 10) and the report still have room. The loss is said on the prompt line,
      // counted in the summary and fails the run, while the session data file keeps its lines.
      {"MonitorFileLinesTheDiskRefusesAreCountedAndFailTheRun",
       {"--monitor", "as3"},
       1,
       {"--monitor-port", "com1"},
       10,
       1,
       {"Anaesthesia monitor (Datex AS/3), line Com1: status 0 Ok; file lines lost: "},
       {"Monitor file case.dtx cannot be written (disk full?): ", "peloran-cli real: ",
        " lines of the monitor files were lost\n"},
       {{"case.plr", "RelativeTime", 10, "10"}},
       {},
       3584},
      // An A-1000 at a host revision the program does not read: the session does not start.
      {"AnUnsupportedA1000RevisionStopsTheStart",
       {"--monitor", "a1000", "--fault", "revision@0+100"},
       1,
       {"--eeg-port", "com1"},
       4,
       1,
       {},
       {"Error: Your Aspect A-1000 Host revision or DSC is not supported",
        "peloran-cli real: the session did not start: a monitor cannot be used"},
       {}},
  };
}

// The value scripts a drill names as "@name".
const std::map<std::string, std::string>& Scripts() {
  static const std::map<std::string, std::string> scripts = {
      {"@bis-step", "0 bis=57\n4.9 bis=57\n5 bis=40\n"},
      {"@index-step", "0 index=61\n4.9 index=61\n5 index=52\n"},
      {"@sqi-step", "0 sqi=15\n4.9 sqi=15\n5 sqi=14.9\n"},
      {"@nibp-step", "0 nibp_sys=100\n3.9 nibp_sys=100\n4 nibp_sys=130\n"},
  };
  return scripts;
}

class CliRealMonitorFaults : public ::testing::TestWithParam<Drill> {
 protected:
  // The devices' arguments with each "@name" replaced by the path of its script.
  std::vector<std::string> DeviceArguments(const Drill& drill) {
    std::vector<std::string> arguments = drill.devices;
    for (std::string& argument : arguments) {
      const auto script = Scripts().find(argument);
      if (script != Scripts().end()) {
        argument = dir.File(script->first.substr(1) + ".txt");
        std::ofstream(argument) << script->second;
      }
    }
    return arguments;
  }

  void WritePorts(const std::map<int, std::string>& lines) {
    std::ofstream ini(dir.File("peloran.ini"));
    ini << "[Ports]\n";
    for (const auto& [port, path] : lines) {
      ini << "Com" << port << "=" << path << "\n";
    }
  }

  cli_test::CliResult RunSession(const Drill& drill) {
    std::vector<std::string> arguments = {"real",
                                          "--duration",
                                          std::to_string(drill.duration_s),
                                          "--store-interval",
                                          "1",
                                          "--yes",
                                          "--out",
                                          dir.path().string(),
                                          "--name",
                                          "case",
                                          "--settings",
                                          dir.File("peloran.ini"),
                                          "--drug",
                                          "propofol",
                                          "--set",
                                          "8",
                                          "--mode",
                                          "plasma",
                                          "--target",
                                          "3",
                                          "--pump-type",
                                          "simulation"};
    arguments.insert(arguments.end(), drill.monitors.begin(), drill.monitors.end());
    if (drill.fileSizeLimit_bytes == 0) {
      return cli_test::RunCli(arguments);
    }
    // The program inherits the limit; the emulators already run.
    testing_support::FileSizeLimit full(drill.fileSizeLimit_bytes);
    EXPECT_TRUE(full.active());
    return cli_test::RunCli(arguments);
  }

  testing_support::TempDir dir;
};

TEST_P(CliRealMonitorFaults, Drill) {
  const Drill& drill = GetParam();
  ASSERT_TRUE(std::filesystem::exists(DevsimPath())) << "peloran-devsim is not built";
  Emulators emulators(DeviceArguments(drill));
  const std::map<int, std::string> lines = emulators.ReadLines(drill.lines);
  ASSERT_EQ(lines.size(), drill.lines) << "the emulators did not name their lines";
  WritePorts(lines);

  const cli_test::CliResult result = RunSession(drill);
  ASSERT_EQ(result.exitStatus, drill.exitStatus) << result.err;
  for (const std::string& line : drill.summary) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
  for (const std::string& message : drill.messages) {
    EXPECT_NE(result.err.find(message), std::string::npos) << message << "\n" << result.err;
  }
  for (const ValueCheck& check : drill.values) {
    const std::optional<std::string> value =
        ValueAt(dir.File(check.file), check.column, check.second);
    EXPECT_EQ(value.value_or(kNoLine), check.value)
        << check.file << " " << check.column << " at second " << check.second;
  }
  for (const SpanCheck& span : drill.spans) {
    const std::vector<int> seconds =
        SecondsHolding(dir.File(span.file), span.column, span.value, span.first, span.last);
    EXPECT_EQ(!seconds.empty(), span.held)
        << span.file << " " << span.column << " " << span.value << " from second " << span.first
        << " to " << span.last << ": " << ::testing::PrintToString(seconds);
  }
}

INSTANTIATE_TEST_SUITE_P(Drills, CliRealMonitorFaults, ::testing::ValuesIn(Drills()),
                         [](const ::testing::TestParamInfo<Drill>& info) {
                           return info.param.name;
                         });

}  // namespace
