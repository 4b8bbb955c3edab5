// peloran-cli real with a Graseby 3400 on a pseudo-terminal: the pump's dialogs answered from
// the options and printed, its status and volumes in the summary, the purge run until its Stop.
// A Real session runs on the wall clock, so these runs are kept to a second or two of session
// time (and the ten seconds of a purge).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "platform/system_clock.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;

// A Graseby on the master side of a pseudo-terminal, answering each framed command as the
// pump does, on its own thread until it is told to stop.
class PtyGraseby {
 public:
  struct Frame {
    std::string content;
    std::uint32_t tick = 0;
  };

  PtyGraseby() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
      slavePath_ = name;
      thread_ = std::thread([this] { Serve(); });
    }
  }
  ~PtyGraseby() {
    done_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    close(master_);
    close(slave_);
  }

  const std::string& SlavePath() const { return slavePath_; }
  std::vector<Frame> Frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  bool Infusing() {
    std::lock_guard lock(mutex_);
    return infusing_;
  }

 private:
  void Serve() {
    std::string pending;
    while (!done_) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0) {
        continue;
      }
      char buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        continue;
      }
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end = pending.find('\r'); end != std::string::npos;
           end = pending.find('\r')) {
        Answer(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
  }

  void Answer(const std::string& frame) {
    const std::size_t open = frame.find('<');
    const std::size_t close = frame.find('>');
    if (open == std::string::npos || close == std::string::npos || close < open) {
      return;
    }
    const std::string content = frame.substr(open + 1, close - open - 1);
    const std::string name = content.substr(0, 4);
    std::string body;
    {
      std::lock_guard lock(mutex_);
      frames_.push_back({content, clock_.TickCountMs()});
      if (name == "STRT") {
        infusing_ = true;
      } else if (name == "STOP") {
        infusing_ = false;
      }
      body = "OK" + name + (infusing_ ? "INFS" : "STBY") + (name == "TOTL" ? "0" : "");
    }
    const std::string reply = "<" + body + ">";
    unsigned sum = 0;
    for (const char c : reply) {
      sum += static_cast<unsigned char>(c);
    }
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFFu);
    const std::string bytes = reply + digits + "\r";
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "reply not sent: " << body;
    }
  }

  platform::SystemClock clock_;
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<Frame> frames_;
  bool infusing_ = false;
  std::thread thread_;
};

class CliRealGraseby : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pump.SlavePath().empty());
    std::ofstream(dir.File("peloran.ini")) << "[Ports]\nCom1=" << pump.SlavePath() << "\n";
  }

  cli_test::CliResult Run(const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {
        "real",        "--yes",   "--out",       dir.path().string(),
        "--name",      "case",    "--drug",      "propofol",
        "--set",       "8",       "--mode",      "plasma",
        "--target",    "3",       "--settings",  dir.File("peloran.ini"),
        "--pump-type", "graseby", "--pump-port", "com1"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunCli(arguments);
  }

  std::vector<std::string> Contents() {
    std::vector<std::string> contents;
    for (const PtyGraseby::Frame& frame : pump.Frames()) {
      contents.push_back(frame.content);
    }
    return contents;
  }

  testing_support::TempDir dir;
  PtyGraseby pump;
};

TEST_F(CliRealGraseby, DialogsAnsweredFromTheOptionsAndThePumpInTheSummary) {
  const cli_test::CliResult result = Run({"--duration", "2", "--syringe-volume", "20"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const char* piece :
       {"\nDo you want to purge the line ? no\n", "\nCurrent volume in syringe? (mls) 20\n",
        "\npeloran-cli real: pump status OK (code 0) at second 0\n"}) {
    EXPECT_NE(result.err.find(piece), std::string::npos) << piece << "\n" << result.err;
  }
  for (const char* piece :
       {"\nPump status: OK (code 0)\n", "\nVolume reported by the pump: 0.00 ml\n",
        "\nVolume the model received: 0.00 ml\n"}) {
    EXPECT_NE(result.out.find(piece), std::string::npos) << piece << "\n" << result.out;
  }
  // The first infusion step starts the pump at its highest rate; the close stops it.
  const std::vector<std::string> contents = Contents();
  const auto rise = std::find(contents.begin(), contents.end(), "CHGR12000");
  ASSERT_NE(rise, contents.end());
  EXPECT_EQ(*std::next(rise), "STRT");
  EXPECT_FALSE(pump.Infusing());
}

// The purge runs until Stop is pressed, ten seconds after the purge began.
TEST_F(CliRealGraseby, PurgeRunsUntilItsStop) {
  const cli_test::CliResult result = Run({"--duration", "1", "--purge", "yes"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("\nDo you want to purge the line ? yes\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\nPurging... press STOP button to stop Stop after 10 s\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\nCurrent volume in syringe? (mls) 50\n"), std::string::npos)
      << result.err;

  const std::vector<PtyGraseby::Frame> frames = pump.Frames();
  const auto purge = std::find_if(frames.begin(), frames.end(), [](const PtyGraseby::Frame& f) {
    return f.content == "CHGR2000";
  });
  ASSERT_NE(purge, frames.end());
  ASSERT_NE(purge, frames.begin());
  const auto stop = std::find_if(purge, frames.end(),
                                 [](const PtyGraseby::Frame& f) { return f.content == "CHGR0"; });
  ASSERT_NE(stop, frames.end());
  // The command before the purge was sent before the question was asked.
  EXPECT_GE(platform::TickElapsedMs(std::prev(purge)->tick, stop->tick), 10000u);
}

}  // namespace
