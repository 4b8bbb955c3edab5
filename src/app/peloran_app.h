// CPeloranApp: the program's start-up. It owns what every session borrows (the real clock, the
// per-user settings file, the serial lines, the shared services), the splash picture and the
// main window, and carries out the command line: a recording (.plr) opens a Track session on
// it, otherwise one new, empty session window opens; with --print (or --print-to-pdf OUT.pdf)
// the recording's page is printed with no window and the program ends. A termination signal (a
// log-out or a shutdown of the desktop) closes the main window, so every session ends in order and
// its files are complete before the program exits.
//
// Threads: the user-interface thread only; the signal handler only writes one byte to a pipe.
#pragma once

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <memory>
#include <optional>

#include "app/main_frame.h"
#include "platform/ini_settings_store.h"
#include "platform/posix/termios_serial_line_provider.h"
#include "platform/system_clock.h"
#include "ui/splash_window.h"

class CPeloranApp {
 public:
  explicit CPeloranApp(QApplication& application);
  ~CPeloranApp();

  CPeloranApp(const CPeloranApp&) = delete;
  CPeloranApp& operator=(const CPeloranApp&) = delete;

  // Carries out the command line: builds the main window and opens its session (nothing
  // returned: the program goes on with its windows), or prints a recording, or fails; then the
  // exit status the program ends with at once.
  std::optional<int> InitInstance();
  CMainFrame* MainFrame() const { return frame_.get(); }

 private:
  int CarryOutPrintRequest(const QCommandLineParser& parser, const QCommandLineOption& printToPdf);
  void WatchTerminationSignals();

  QApplication& application_;
  platform::SystemClock clock_;
  platform::IniSettingsStore settings_;
  platform::TermiosSerialLineProvider lines_;
  ProcessServices shared_;
  SessionServices services_;
  CSplashWindow splash_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
};
