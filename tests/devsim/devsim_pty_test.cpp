// The emulators on real pseudo-terminals, reached through the project's own serial path
// (platform::TermiosSerialLine and CSerialPort) as a session reaches its devices, and the
// program itself with --print-env. The devices are real peers running on the real clock: the
// tests wait for their answers (bounded by the patience of a pseudo-terminal test) and never
// assert on how long anything took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "devices/monitors/anemon_protocol.h"
#include "devices/monitors/aspect_a1000_protocol.h"
#include "devices/monitors/aspect_a2000_protocol.h"
#include "devices/monitors/datex_as3_protocol.h"
#include "devices/pumps/alaris_protocol.h"
#include "devices/pumps/fresenius_protocol.h"
#include "devices/pumps/graseby_protocol.h"
#include "devices/serial_port.h"
#include "devsim/devsim_server.h"
#include "platform/posix/termios_serial_line.h"
#include "platform/posix/termios_serial_line_provider.h"
#include "platform/recording_user_interface.h"
#include "platform/system_clock.h"
#include "testing/fake_settings_store.h"
#include "testing/pseudo_terminal.h"
#include "testing/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::SerialLine;
constexpr int kPatience_ms = testing_support::PseudoTerminal::kPatience_ms;

// Waits up to `timeout_ms` for process `pid` (not necessarily a child) to end; true once it has.
bool WaitForProcessEnd(pid_t pid, int timeout_ms) {
  const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (descriptor < 0) {
    return errno == ESRCH;  // already gone
  }
  pollfd ended{descriptor, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&ended, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  close(descriptor);
  return ready > 0;
}

// peloran-devsim's server on a thread of the test, ended through its stop descriptor.
class ServedDevices {
 public:
  explicit ServedDevices(std::vector<std::string> words) {
    devsim::DevsimOptions options;
    std::string error;
    EXPECT_EQ(devsim::ParseDevsimOptions(words, options, error), devsim::ParseOutcome::kRun)
        << error;
    EXPECT_TRUE(server_.OpenPorts(std::move(options.devices), error)) << error;
    EXPECT_EQ(pipe(stop_), 0);
    thread_ = std::thread([this] { server_.Run(stop_[0], {}); });
  }
  ~ServedDevices() {
    EXPECT_EQ(write(stop_[1], "x", 1), 1);
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
  }
  std::string Path(std::size_t device) const { return server_.Ports().at(device).path; }

 private:
  platform::SystemClock clock_;
  devsim::CDevsimServer server_{clock_, nullptr};
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// Reads from `line` until `done` says the bytes are enough, or the patience runs out.
template <typename Done>
Bytes ReceiveUntil(SerialLine& line, Done&& done) {
  Bytes got;
  while (!done(got) && line.WaitForReceive(kPatience_ms) == SerialLine::kWaitBytesWaiting) {
    std::uint8_t buffer[1024];
    const std::size_t count = line.Read(buffer, sizeof buffer);
    got.insert(got.end(), buffer, buffer + count);
  }
  return got;
}

void Send(SerialLine& line, const Bytes& bytes) {
  ASSERT_EQ(line.Write(bytes.data(), bytes.size(), kPatience_ms), bytes.size());
}

// The first whole frame `scan` finds in `bytes` after skipping what starts none.
template <typename Scan>
std::optional<Bytes> FirstFrame(const Bytes& bytes, Scan&& scan) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const std::span<const std::uint8_t> rest(bytes.data() + at, bytes.size() - at);
    if (const std::size_t length = scan(rest); length > 0) {
      return Bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
    }
  }
  return std::nullopt;
}

std::size_t A1000Frame(std::span<const std::uint8_t> bytes) {
  const aspect_a1000::Scan scan = aspect_a1000::ScanFrame(bytes);
  return scan.verdict == aspect_a1000::Verdict::kFrame ? scan.length : 0;
}

TEST(DevsimPty, A1000FramesThroughATermiosLine) {
  ServedDevices devices({"--monitor", "a1000", "--set", "bis=57", "--set", "revision=2.51"});
  platform::TermiosSerialLine line(devices.Path(0));
  ASSERT_EQ(line.Open({19200, platform::kParityNone, 8, platform::kStopBitsOne, false}),
            SerialLine::kOk);
  // The line is purged as it opens, so the first frame may come cut: the second is whole.
  const Bytes got = ReceiveUntil(
      line, [](const Bytes& bytes) { return FirstFrame(bytes, A1000Frame).has_value(); });
  const std::optional<Bytes> frame = FirstFrame(got, A1000Frame);
  ASSERT_TRUE(frame.has_value());
  const aspect_a1000::ProcessedFrame decoded = aspect_a1000::DecodeProcessedFrame(*frame);
  EXPECT_EQ(aspect_a1000::RevisionIndexOf(decoded.revision), aspect_a1000::kRevision251);
  EXPECT_FLOAT_EQ(aspect_a1000::CombinedValue(decoded, 21), 57.0f);
}

TEST(DevsimPty, A2000HandshakeAndProcessedVariables) {
  ServedDevices devices({"--monitor", "a2000", "--set", "bis=48.5"});
  platform::TermiosSerialLine line(devices.Path(0));
  ASSERT_EQ(line.Open({57600, platform::kParityNone, 8, platform::kStopBitsOne, false}),
            SerialLine::kOk);
  Send(line, a2000::BuildHandshake(1, 0));
  std::vector<a2000::ReceivedFrame> frames;
  Bytes held;
  const auto scanned = [&](const Bytes& got) {
    held = got;
    std::size_t at = 0;
    frames.clear();
    while (at < held.size()) {
      const std::span<const std::uint8_t> rest(held.data() + at, held.size() - at);
      const FrameScan scan = a2000::ScanFrame(rest);
      if (scan.verdict != FrameVerdict::kFrame) {
        break;
      }
      frames.push_back(a2000::ReadFrame(rest.first(scan.length)));
      at += scan.length;
    }
    return frames.size() >= 2;
  };
  ReceiveUntil(line, scanned);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, a2000::kTypeAck);
  EXPECT_EQ(frames[0].sequenceId, 1);
  ASSERT_EQ(frames[1].messageId, a2000::kProcessedVariablesId);
  EXPECT_FLOAT_EQ(
      a2000::ScaleChannel(a2000::DecodeProcessedVariables(frames[1].payload).channels[0]).bis,
      48.5f);
}

TEST(DevsimPty, As3AnswersTheDriversRequest) {
  ServedDevices devices({"--monitor", "as3", "--set", "hr=66"});
  platform::TermiosSerialLine line(devices.Path(0));
  ASSERT_EQ(line.Open({19200, platform::kParityEven, 8, platform::kStopBitsOne, false}),
            SerialLine::kOk);
  Send(line, datex_as3::BuildRequestFrame(1003489140));
  const Bytes got = ReceiveUntil(line, [](const Bytes& bytes) {
    return datex_as3::ScanFrame(bytes).verdict == FrameVerdict::kFrame;
  });
  ASSERT_EQ(datex_as3::ScanFrame(got).verdict, FrameVerdict::kFrame);
  datex_as3::RecordArea record{};
  const std::size_t length = datex_as3::UnescapeFrame(got, record);
  datex_as3::PhysiologicalSubrecord subrecord{};
  ASSERT_EQ(
      datex_as3::FindPhysiological(std::span<const std::uint8_t>(record).first(length), subrecord),
      datex_as3::SubrecordSearch::kFound);
  const datex_as3::VitalSigns vitals = datex_as3::ReadVitalSigns(subrecord);
  EXPECT_TRUE(vitals.ecgValid);
  EXPECT_FLOAT_EQ(vitals.heartRate_per_min, 66.0f);
}

TEST(DevsimPty, AnemonLinesThroughATermiosLine) {
  ServedDevices devices({"--monitor", "anemon", "--set", "index=61"});
  platform::TermiosSerialLine line(devices.Path(0));
  ASSERT_EQ(line.Open({9600, platform::kParityNone, 8, platform::kStopBitsOne, false}),
            SerialLine::kOk);
  // The first line may come cut by the purge at opening; the one after its line feed is whole.
  const Bytes got = ReceiveUntil(
      line, [](const Bytes& bytes) { return std::count(bytes.begin(), bytes.end(), '\n') >= 2; });
  const auto firstEnd = std::find(got.begin(), got.end(), '\n');
  ASSERT_NE(firstEnd, got.end());
  const auto secondEnd = std::find(firstEnd + 1, got.end(), '\n');
  ASSERT_NE(secondEnd, got.end());
  const anemon::LineResult result = anemon::ParseLine(std::span<const std::uint8_t>(
      &*(firstEnd + 1), static_cast<std::size_t>(secondEnd - firstEnd - 1)));
  EXPECT_EQ(result.verdict, anemon::LineVerdict::kAccepted);
  EXPECT_EQ(result.reading.currentIndex, 61);
}

std::string ReplyThroughPort(CSerialPort& port, std::string_view command) {
  EXPECT_EQ(port.WriteBytes(command), command.size());
  std::string got;
  while (got.find('\r') == std::string::npos &&
         port.WaitForReceive(kPatience_ms) == SerialLine::kWaitBytesWaiting) {
    char buffer[64];
    got.append(buffer, port.ReadBytes(buffer, sizeof buffer));
  }
  return got;
}

TEST(DevsimPty, GrasebyThroughASerialPort) {
  ServedDevices devices({"--pump", "graseby", "--set", "max_rate=400"});
  testing_support::FakeSettingsStore store;
  store.SetText("Ports", "Com1", devices.Path(0));
  platform::TermiosSerialLineProvider lines(&store);
  platform::RecordingUserInterface ui;
  CSerialPort port(&lines, &ui, 1, 9600, 0, 8, 0, 0);
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(ReplyThroughPort(port, graseby::BuildFrame(graseby::Command::kTotal)),
            "<OKTOTLSTBY0000>59\r");
  EXPECT_EQ(ReplyThroughPort(port, graseby::BuildFrame(graseby::Command::kChangeRate, 800.1)),
            "<CECHGRSTBY>68\r");
  EXPECT_EQ(ReplyThroughPort(port, graseby::BuildFrame(graseby::Command::kChangeRate, 100.0)),
            "<OKCHGRSTBY>7A\r");
  EXPECT_EQ(ReplyThroughPort(port, graseby::BuildFrame(graseby::Command::kStart)),
            "<OKSTRTINFS>91\r");
}

TEST(DevsimPty, HarvardThroughASerialPort) {
  ServedDevices devices({"--pump", "harvard"});
  testing_support::FakeSettingsStore store;
  store.SetText("Ports", "Com1", devices.Path(0));
  platform::TermiosSerialLineProvider lines(&store);
  platform::RecordingUserInterface ui;
  CSerialPort port(&lines, &ui, 1, 9600, 0, 8, platform::kStopBitsTwo, 0);
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(ReplyThroughPort(port, "MLH 010.000\r"), "\r\n:");
  // A query's reply has a CR inside: read on to its prompt.
  EXPECT_EQ(port.WriteBytes("RAT\r"), 4u);
  std::string got;
  while (got.size() < 13 && port.WaitForReceive(kPatience_ms) == SerialLine::kWaitBytesWaiting) {
    char buffer[64];
    got.append(buffer, port.ReadBytes(buffer, sizeof buffer));
  }
  EXPECT_EQ(got, "\r\n 10.0000\r\n:");
}

TEST(DevsimPty, AlarisHexadecimalFramesThroughATermiosLine) {
  ServedDevices devices({"--pump", "alaris"});
  platform::TermiosSerialLine line(devices.Path(0));
  ASSERT_EQ(line.Open({}), SerialLine::kOk);
  const std::string status = "7E01130006302C5354203FDB437E";
  Send(line, Bytes(status.begin(), status.end()));
  const Bytes got = ReceiveUntil(line, [](const Bytes& bytes) {
    return alaris::ScanHexFrame(std::string(bytes.begin(), bytes.end())).kind !=
           alaris::ScanResult::Kind::kNeedMore;
  });
  const alaris::ScanResult reply = alaris::ScanHexFrame(std::string(got.begin(), got.end()));
  ASSERT_EQ(reply.kind, alaris::ScanResult::Kind::kComplete);
  EXPECT_EQ(reply.text, "0,ST = ON HOLD");
}

TEST(DevsimPty, FreseniusBaseThroughATermiosLine) {
  ServedDevices devices({"--pump", "fresenius"});
  platform::TermiosSerialLine line(devices.Path(0));
  ASSERT_EQ(line.Open({19200, platform::kParityEven, 7, platform::kStopBitsOne, false}),
            SerialLine::kOk);
  const std::string connect(
      "\x02"
      "0DC;2DB\x03");
  Send(line, Bytes(connect.begin(), connect.end()));
  std::optional<fresenius::LinkFrame> answer;
  bool acknowledged = false;
  ReceiveUntil(line, [&](const Bytes& bytes) {
    fresenius::LinkDecoder decoder;
    for (const std::uint8_t byte : bytes) {
      const fresenius::LinkDecoder::Event event = decoder.Feed(byte);
      acknowledged = acknowledged || event.kind == fresenius::LinkDecoder::Kind::kAck;
      if (event.kind == fresenius::LinkDecoder::Kind::kFrame) {
        answer = event.frame;
      }
    }
    return answer.has_value();
  });
  EXPECT_TRUE(acknowledged);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->address, 0);
  EXPECT_EQ(answer->text, "C1FRESENIUS BASE A00");
}

// ---- The program itself.

struct Spawned {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

Spawned SpawnDevsim(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {PELORAN_DEVSIM_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  Spawned spawned;
  // Close-on-exec, so that only the program's standard output and error hold the pipes.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return spawned;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  char* environment[] = {nullptr};
  if (posix_spawn(&spawned.pid, argv[0], &actions, nullptr, argv.data(), environment) != 0) {
    spawned.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  spawned.out = out[0];
  spawned.err = err[0];
  return spawned;
}

// What `descriptor` gives until `enough` says so, its end, or the patience runs out.
std::string ReadPipe(int descriptor, std::string_view until = {}) {
  std::string got;
  pollfd watched{descriptor, POLLIN, 0};
  while ((until.empty() || got.find(until) == std::string::npos) &&
         poll(&watched, 1, kPatience_ms) > 0) {
    char buffer[256];
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count <= 0) {
      break;
    }
    got.append(buffer, static_cast<std::size_t>(count));
  }
  return got;
}

// Whether `out` is exactly one "PELORAN_COM<n>=/dev/pts/<k>" line for each of `coms`, in
// order; the paths go to `paths`.
bool SplitEnvironmentLines(const std::string& out, const std::vector<int>& coms,
                           std::vector<std::string>& paths) {
  std::size_t at = 0;
  for (const int com : coms) {
    const std::string head = "PELORAN_COM" + std::to_string(com) + "=/dev/pts/";
    const std::size_t end = out.find('\n', at);
    if (end == std::string::npos || out.compare(at, head.size(), head) != 0) {
      return false;
    }
    const std::string number = out.substr(at + head.size(), end - at - head.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    paths.push_back(out.substr(at + head.size() - 9, end - at - head.size() + 9));
    at = end + 1;
  }
  return at == out.size();
}

bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

TEST(DevsimProgram, PrintEnvPrintsOnlyTheLinesAndServesInTheBackground) {
  testing_support::TempDir dir;
  const std::string summary = dir.File("summary");
  Spawned devsim = SpawnDevsim({"--print-env", "--linger", "0", "--summary", summary, "--pump",
                                "graseby", "--com", "5", "--monitor", "anemon"});
  ASSERT_GT(devsim.pid, 0);
  // As a command substitution does: everything up to the end of the output.
  const std::string out = ReadPipe(devsim.out);
  int status = -1;
  ASSERT_EQ(waitpid(devsim.pid, &status, 0), devsim.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string err = ReadPipe(devsim.err);
  close(devsim.out);
  close(devsim.err);

  // Exactly two lines, in the order of the options, each naming a pseudo-terminal.
  std::vector<std::string> paths;
  ASSERT_TRUE(SplitEnvironmentLines(out, {5, 1}, paths)) << out;
  const std::size_t at = err.find("as process ");
  ASSERT_NE(at, std::string::npos) << err;
  const pid_t server = std::atoi(err.c_str() + at + 11);
  ASSERT_GT(server, 0) << err;
  const std::string pumpPath = paths[0];
  const std::string monitorPath = paths[1];

  {
    platform::TermiosSerialLine pump(pumpPath);
    ASSERT_EQ(pump.Open({}), SerialLine::kOk);
    const std::string total = graseby::BuildFrame(graseby::Command::kTotal);
    Send(pump, Bytes(total.begin(), total.end()));
    const Bytes reply = ReceiveUntil(
        pump, [](const Bytes& bytes) { return std::count(bytes.begin(), bytes.end(), '\r') > 0; });
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "<OKTOTLSTBY0000>59\r");
    platform::TermiosSerialLine monitor(monitorPath);
    ASSERT_EQ(monitor.Open({}), SerialLine::kOk);
    const Bytes line = ReceiveUntil(monitor, [](const Bytes& bytes) {
      return std::count(bytes.begin(), bytes.end(), '\n') > 0;
    });
    EXPECT_NE(std::find(line.begin(), line.end(), '\n'), line.end());
  }
  // Both lines closed and no lingering asked for: the server ends and its lines go with it.
  // It is no child of the test, so its end is waited for through a process descriptor: a wait
  // for the event itself, bounded, never a sleep.
  const bool ended = WaitForProcessEnd(server, kPatience_ms);
  EXPECT_TRUE(ended);
  if (!ended) {
    kill(server, SIGTERM);
  }
  EXPECT_FALSE(Exists(pumpPath));
  // The pump was never started: it delivered nothing, and says so once the program has ended.
  EXPECT_EQ(testing_support::ReadFileBytes(summary), "com5 graseby delivered_ml=0.0000\n");
}

TEST(DevsimProgram, EndsCleanlyOnSigterm) {
  Spawned devsim = SpawnDevsim({"--monitor", "a1000"});
  ASSERT_GT(devsim.pid, 0);
  const std::string out = ReadPipe(devsim.out, "\n");
  std::vector<std::string> paths;
  EXPECT_TRUE(SplitEnvironmentLines(out, {1}, paths)) << out;
  ReadPipe(devsim.err, "Ctrl-C ends\n");
  ASSERT_EQ(kill(devsim.pid, SIGTERM), 0);
  int status = -1;
  ASSERT_EQ(waitpid(devsim.pid, &status, 0), devsim.pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(devsim.out);
  close(devsim.err);
}

}  // namespace
