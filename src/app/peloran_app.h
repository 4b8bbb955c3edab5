// CPeloranApp: the program's start-up. It owns what every session borrows (the real clock, the
// per-user settings file, the serial lines, the shared services), the splash picture and the
// main window, and carries out the command line: a recording (.plr) opens a Track session on
// it, otherwise one new, empty session window opens. A termination signal (a log-out or a
// shutdown of the desktop) closes the main window, so every session ends in order and its
// files are complete before the program exits.
//
// Threads: the user-interface thread only; the signal handler only writes one byte to a pipe.
#pragma once

#include <QApplication>
#include <QSocketNotifier>
#include <memory>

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

  // Builds the main window and opens the command line's session; false ends the program.
  bool InitInstance();
  CMainFrame* MainFrame() const { return frame_.get(); }

 private:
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
