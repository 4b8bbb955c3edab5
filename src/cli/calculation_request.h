// The options of `peloran-cli calculate`. A Calculation session replays a recording, whose PK
// report names the drug, the parameter set and the patient the concentrations were computed
// for: those are the configuration's, with the stored settings and the options for everything
// else. An option that contradicts the recording is refused with the recorded value, unless
// --override-drug or --override-patient says that another model is wanted; the new PK report
// then carries the notes that say what the recording had.
//
// Threads: a plain function of the command's thread.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/session_request.h"

namespace cli {

struct CalculationRequest {
  SessionRequest session;
  // Lines (each with its line break) for the new PK report when an override changed the
  // recorded model; empty otherwise.
  std::vector<std::string> reportNotes;
};

// Reads the PK report of the recording `recordingPath`, then the options `arguments` (those
// after the recorded file). No output may be the recording or its report. Returns -1 when the
// session is to run, otherwise the exit status: kExitOk after the help, kExitUsage for a bad or
// contradicting option, kExitFailed when the report is missing or unreadable (all printed on
// context.err).
int ReadCalculationRequest(std::span<const std::string> arguments, const std::string& recordingPath,
                           CommandContext& context, CalculationRequest& request);

}  // namespace cli
