// peloran-cli real in closed loop over a pseudo-terminal: the A-2000 of peloran-devsim shows a
// steady BIS of 70 while its signal quality falls below the gate for eight device seconds. The
// session runs the Bayes induction, switches closed loop on and steers; while the quality is
// low the controller stands aside every second, says why and leaves the target as it was; once
// the quality is back it steers again.
//
// The device runs on the wall clock and its time starts when the line is first opened, up to
// three seconds before the session's second 0: the seconds checked lie at least that far from
// a change of the device. Nothing here sleeps: the session is as long as its --duration.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::Columns;

// The device path of Com1 that peloran-devsim names ("PELORAN_COM1=/dev/pts/3") once it serves
// `arguments` in the background; it ends by itself once the session has closed the line, or
// when no program opened it within 30 s.
std::optional<std::string> StartEmulator(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = arguments;
  words.insert(words.end(), {"--print-env", "--linger", "0", "--wait-open", "30"});
  const cli_test::CliResult started = cli_test::RunProgram(PELORAN_DEVSIM_PATH, words);
  constexpr std::string_view kCom1 = "PELORAN_COM1=";
  const std::size_t at = started.out.find(kCom1);
  if (started.exitStatus != 0 || at == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t from = at + kCom1.size();
  return started.out.substr(from, started.out.find('\n', from) - from);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  return words;
}

// The controller's data lines by session second: its "CL" lines and the "Msg" lines that say
// why it did not act.
struct ControllerLine {
  std::string kind;
  std::string text;  // the message of a "Msg" line
  std::string effectTarget;
};

std::map<int, std::vector<ControllerLine>> ControllerLines(const std::string& path) {
  std::map<int, std::vector<ControllerLine>> lines;
  std::vector<std::string> header;
  for (const std::string& line : cli_test::ReadCheckedLines(path)) {
    const std::vector<std::string> columns = Columns(line);
    if (header.empty()) {
      header = columns;
      continue;
    }
    if (columns.size() < 22 || (columns[0] != "CL" && columns[0] != "Msg")) {
      continue;
    }
    const bool refusal = line.find("Closedloop not used.") != std::string::npos;
    if (columns[0] == "Msg" && !refusal) {
      continue;
    }
    lines[std::stoi(columns[1])].push_back(
        {columns[0], refusal ? columns.back() : "", columns[21]});  // CEffectTarget
  }
  return lines;
}

TEST(CliRealClosedLoop, TheControllerStandsAsideWhileTheSignalQualityIsLowAndSteersAgainAfter) {
  testing_support::TempDir dir;
  std::ofstream(dir.File("sqi.txt")) << "0 sqi=100\n9.9 sqi=100\n10 sqi=10\n17.9 sqi=10\n"
                                        "18 sqi=100\n";
  const std::optional<std::string> line =
      StartEmulator({"--monitor", "a2000", "--set", "bis=70", "--script", dir.File("sqi.txt")});
  ASSERT_TRUE(line) << "peloran-devsim did not name its line";
  std::ofstream(dir.File("peloran.ini")) << "[Ports]\nCom1=" << *line << "\n";

  std::vector<std::string> arguments = Words(
      "real --yes --duration 26 --drug propofol --set 0 --mode closed-loop --bis-target 50 "
      "--target 2 --bayes --closed-loop-on 2 --pump-type simulation --eeg-type a2000 "
      "--eeg-port com1 --name case");
  arguments.insert(arguments.end(),
                   {"--out", dir.path().string(), "--settings", dir.File("peloran.ini")});
  const cli_test::CliResult result = cli_test::RunCli(arguments);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("peloran-cli real: closed loop on at second "), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Low SQI. No closed-loop possible. Please wait !!"), std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("Closed loop: on\n"), std::string::npos) << result.out;

  const std::map<int, std::vector<ControllerLine>> lines = ControllerLines(dir.File("case.plr"));
  ASSERT_FALSE(lines.empty());
  const int switchedOn = lines.begin()->first;
  // Before device second 10 the quality is good: whatever the device's lead, up to second 6.
  ASSERT_LE(switchedOn, 6) << "closed loop went on too late to steer before the quality fell";
  // From second 6 to the end, one controller line a second: no second is lost. (Up to second 5
  // the controller writes a line only when it changes the target.)
  for (int second = 6; second <= 26; ++second) {
    ASSERT_EQ(lines.count(second), 1u) << "second " << second;
    EXPECT_EQ(lines.at(second).size(), 1u) << "second " << second;
  }
  std::string targetBefore;
  for (auto at = lines.begin(); at != lines.end() && at->second.front().kind == "CL"; ++at) {
    targetBefore = at->second.front().effectTarget;
  }
  EXPECT_EQ(lines.at(switchedOn).front().kind, "CL");
  for (int second = 10; second <= 14; ++second) {
    const ControllerLine& refused = lines.at(second).front();
    EXPECT_EQ(refused.kind, "Msg") << "second " << second;
    EXPECT_EQ(refused.text, "Closedloop not used. Low SQI.") << "second " << second;
    EXPECT_EQ(refused.effectTarget, targetBefore) << "second " << second;
  }
  for (int second = 18; second <= 26; ++second) {
    EXPECT_EQ(lines.at(second).front().kind, "CL") << "second " << second;
  }
}

}  // namespace
