// ReplaySession: a Track or Calculation session of the real session document on a recorded
// session data file, without a window. It starts the session on the file, presses F9 once the
// start has ended (a replay starts paused), prints every status text the replay shows with its
// session second on stdout, and closes the session once the whole file has been replayed (in
// Calculation mode after the new data file has stored the last record). Then it prints the
// last replayed state.
//
// Virtual time by default: the replay clock runs as fast as the loop turns; --real-time
// replays at the pace of the recording, --fast jumps from record to record.
//
// Threads: Run on the command's main thread, which stands for the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/session_request.h"

namespace cli {

struct ReplayRequest {
  std::string command;        // "replay" or "calculate", for messages
  std::uint32_t runMode = 0;  // system_mode::kTrack or kCalculation
  std::string trackPath;
  bool fast = false;
  bool virtualTime = true;
  bool quiet = false;  // only the final state and the errors
  // Calculation mode: store lines through a gap in the recording (calculate --fill-gaps).
  bool fillGaps = false;
  // Calculation mode: the configuration the session runs, its terms and files.
  SessionRequest session;
  // Lines appended to the new PK report once the session has ended (calculation_request.h).
  std::vector<std::string> reportNotes;
};

class ReplaySession {
 public:
  ReplaySession(const ReplayRequest& request, CommandContext& context);

  // kExitOk once the file has been replayed; kExitFailed when the file is no recording, its PK
  // report is missing or foreign, the session did not start, its loop ended on its own, or the
  // run was interrupted.
  int Run();

 private:
  // -1 when the recording and its report can be replayed, else kExitFailed after a message.
  int CheckFiles() const;

  const ReplayRequest& request_;
  CommandContext& context_;
};

}  // namespace cli
