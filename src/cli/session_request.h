// SessionRequest: everything a headless session is run from: the configuration the dialog
// would have accepted (the user's settings with the command-line options over them) and what
// the anaesthetist would do during the session (answer the pump's set-up dialogs, press Start,
// change the target, set a manual rate or a bolus, step through the closed-loop induction and
// switch closed loop on, stop after a time).
//
// Threads: a plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cli/closed_loop_request.h"
#include "cli/command.h"
#include "cli/target_schedule.h"
#include "settings/session_configuration.h"

namespace cli {

// The answers a Real session gives to its pump's connection and purge dialogs.
struct PumpDialogRequest {
  bool purge = false;
  double syringeVolumeMl = 0;  // "Current volume in syringe? (mls)"
};

struct SessionRequest {
  std::string command;        // "simulate" or "real", for messages
  std::uint32_t runMode = 0;  // system_mode::kSimulation or kReal
  settings::SessionConfiguration configuration;
  std::string kineticFile;       // the external drug's, when given with --kin
  std::string eegRecordingFile;  // the A-2000 recording replayed as the EEG monitor (--eeg-file)

  TargetSchedule schedule;
  std::optional<double> manualRateMlH;
  std::optional<double> bolusMl;
  std::int32_t durationSeconds = 0;
  std::optional<ClosedLoopRequest> closedLoop;  // --mode closed-loop: the anaesthetist's actions
  PumpDialogRequest pumpDialogs;                // real only

  bool fast = false;
  bool virtualTime = true;
  bool yes = false;                // accept the terms of usage and the device warnings
  bool overwrite = false;          // replace an existing session file without asking
  bool outsidePopulation = false;  // go on outside the set's studied population
  bool saveSettings = false;
  bool progress = false;     // show the progress bar even when stderr is no terminal
  bool quiet = false;        // only the summary and errors: no first lines, questions or texts
  std::string settingsPath;  // the settings file read (and written with saveSettings)
  // The summary's first lines: what runs and where each value came from.
  std::string configurationText;
  std::int32_t everySeconds = 0;  // --every: the step of the course table, 0 for none
  // --decrement-to: the concentration the summary's decrement times fall to; without it the
  // drug's awakening concentration from the catalogue.
  std::optional<double> decrementTo;
  // Whether the summary scores a closed-loop run from its data file (read back at the end); a
  // study scores its patients itself.
  bool scoreClosedLoop = true;
};

// Reads the options of `command` ("simulate" or "real") into `request`: the user's settings
// first, then the options over them, then the checks of the configuration dialog. Returns -1
// when the session is to run, otherwise the exit status (help printed: kExitOk; a problem
// printed on context.err: kExitUsage).
int ReadSessionRequest(std::string_view command, std::span<const std::string> arguments,
                       CommandContext& context, SessionRequest& request);

}  // namespace cli
