// PumpConsole: the pump's part of the session view for a headless Real session. It holds the
// answers to the pump's set-up dialogs (for the prompt answerer), prints every change of the
// pump's status text on stderr with its session second — the line the window's status bar
// rotates — and gives the summary the pump's last status and the volume it reported beside the
// volume the infusion steps handed the model.
//
// Threads: OnViewCode on the thread that posts the code; OnTurn and Summarise on the thread
// that stands for the user-interface thread.
#pragma once

#include <ostream>
#include <string>

#include "cli/pump_dialog_answers.h"
#include "cli/session_request.h"
#include "cli/session_summary.h"
#include "session/pump_status_watch.h"

class CPeloranDoc;

namespace cli {

class PumpConsole {
 public:
  // `err` must outlive the console.
  PumpConsole(const SessionRequest& request, std::ostream& err);

  const PumpDialogAnswers& Answers() const { return answers_; }

  // View code 224 (an infusion step) counts what the step handed the model.
  void OnViewCode(int code, CPeloranDoc& doc);
  // Prints the pump's status when it changed since the last turn.
  void OnTurn(CPeloranDoc& doc);
  // The last status (looked at once more) and the two volumes.
  PumpSummary Summarise(CPeloranDoc& doc);

 private:
  const std::string name_;
  std::ostream& err_;
  PumpDialogAnswers answers_;
  CPumpStatusWatch watch_;
};

}  // namespace cli
