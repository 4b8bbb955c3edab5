// peloran-cli real with its monitors on pseudo-terminals: each monitor option reaches its
// monitor, whose line is opened raw with the monitor's own settings, and the summary lists each
// monitor with the status it reported last.
#include <gtest/gtest.h>
#include <termios.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "testing/pseudo_terminal.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;

std::vector<std::string> RealSession(const testing_support::TempDir& dir,
                                     const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {"real",        "--duration",
                                        "2",           "--yes",
                                        "--out",       dir.path().string(),
                                        "--name",      "case",
                                        "--settings",  dir.File("peloran.ini"),
                                        "--drug",      "propofol",
                                        "--set",       "8",
                                        "--mode",      "plasma",
                                        "--target",    "3",
                                        "--pump-type", "simulation"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The device paths of Com1 and Com2, as the settings file names them.
void WritePorts(const testing_support::TempDir& dir, const std::string& com1,
                const std::string& com2) {
  std::ofstream ini(dir.File("peloran.ini"));
  ini << "[Ports]\nCom1=" << com1 << "\nCom2=" << com2 << "\n";
}

// 8 data bits, no software flow control, no translation of line ends, no echo, no line editing.
void ExpectRaw(const termios& t) {
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
}

TEST(CliRealMonitors, EachMonitorOpensItsLineRawWithItsSettingsAndIsSummarised) {
  testing_support::TempDir dir;
  testing_support::PseudoTerminal datex;
  testing_support::PseudoTerminal anemon;
  ASSERT_TRUE(datex.IsOpen() && anemon.IsOpen());
  WritePorts(dir, datex.SlavePath(), anemon.SlavePath());
  const cli_test::CliResult result =
      RunCli(RealSession(dir, {"--monitor-port", "com1", "--anemon-port", "com2", "--anemon-speed",
                               "38400", "--anemon-parity", "odd"}));
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  termios t{};
  ASSERT_EQ(tcgetattr(datex.SlaveDescriptor(), &t), 0);
  ExpectRaw(t);
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
  // A pseudo-terminal keeps no PARENB (the kernel clears it), but the odd-parity flag shows.
  EXPECT_EQ(t.c_cflag & PARODD, 0u);
  ASSERT_EQ(tcgetattr(anemon.SlaveDescriptor(), &t), 0);
  ExpectRaw(t);
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B38400));
  EXPECT_EQ(t.c_cflag & PARODD, static_cast<tcflag_t>(PARODD));

  // The AS/3 was asked for its values: a flag byte and the request's length, 49, open the
  // first request.
  EXPECT_EQ(datex.Receive(3).substr(0, 3), std::string("\x7E\x31\x00", 3));
  EXPECT_NE(result.out.find("Anaesthesia monitor (Datex AS/3), line Com1: status 0 Ok\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Analgesia-index monitor (ANEMON-I), line Com2: status 0 Ok\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("EEG monitor (Aspect A-1000), line Off: status 13 Invalid Port: "
                            "check configuration\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(testing_support::ReadFileBytes(dir.File("case.dtx"))
                .find("PELORAN application Datex data file. Version 3.28 -  19th of october 2001"),
            std::string::npos);
  EXPECT_NE(testing_support::ReadFileBytes(dir.File("case.anm"))
                .find(",Time,HR,AnalgesiaIndexTrend,CurrentAnalgesiaIndex,Event"),
            std::string::npos);
}

// With --yes the question whether to go on without the monitor is answered yes: the session
// runs, the question is on stderr and the summary shows the closed port.
TEST(CliRealMonitors, MonitorWhoseLineCannotBeOpenedIsAskedForAndSummarised) {
  testing_support::TempDir dir;
  WritePorts(dir, dir.File("no-such-line"), dir.File("no-such-line-either"));
  const cli_test::CliResult result = RunCli(RealSession(dir, {"--anemon-port", "com2"}));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("Initialisation of Com Port failed"), std::string::npos);
  EXPECT_NE(result.err.find("The analgesia-index monitor (ANEMON-I) on Com2 cannot be used"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("Analgesia-index monitor (ANEMON-I), line Com2: status 13 Invalid "
                            "Port: check configuration\n"),
            std::string::npos)
      << result.out;
}

}  // namespace
