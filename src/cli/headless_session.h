// HeadlessSession: one session of the real session document without a window. It builds what
// the document borrows — the run's clock behind the session pacer, the console user interface,
// the settings store, the serial lines of a Real session, the configuration dialog of the
// options and the help — starts the session in its run mode and then does what the
// user-interface thread of the window program does: answers the prompts as they are placed,
// presses the closed-loop set-up button and switches closed loop on at the seconds the pacer
// holds the loop for, calls the 250 ms session timer, shows the progress, and closes the
// session when the pacer says the run is over (or on Ctrl-C). Then it prints the summary on
// stdout.
//
// Threads: Run on the command's main thread, which stands for the user-interface thread.
#pragma once

#include "cli/command.h"
#include "cli/session_request.h"

class CPeloranDoc;

namespace cli {

class HeadlessSession {
 public:
  HeadlessSession(const SessionRequest& request, CommandContext& context);

  // kExitOk after the whole run, kExitFailed when the session did not start, its loop ended
  // on its own, or the run was interrupted.
  int Run();
  // For the simulate and real commands, before Run: a closed loop that --closed-loop-on asked
  // for and that never went on fails the run, and a write to the session files that never
  // returns (a stalled disk) ends the process once the summary is out. A study's patient run
  // leaves both to the study, which records whether closed loop went on.
  void SetCommandRun(bool commandRun) { commandRun_ = commandRun; }

 private:
  void LeaveIfFilesHang(const CPeloranDoc& doc, int status);

  const SessionRequest& request_;
  CommandContext& context_;
  bool commandRun_ = false;
};

}  // namespace cli
