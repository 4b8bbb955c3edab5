#include "cli/pump_console.h"

#include "session/peloran_doc.h"

namespace cli {

PumpConsole::PumpConsole(const SessionRequest& request, std::ostream& err)
    : name_("peloran-cli " + request.command + ": "), err_(err), answers_(request.pumpDialogs) {}

void PumpConsole::OnViewCode(int code, CPeloranDoc& doc) {
  if (code == CPeloranDoc::kViewInfusionStep) {
    watch_.OnInfusionStep(doc);
  }
}

void PumpConsole::OnTurn(CPeloranDoc& doc) {
  if (const std::optional<CPumpStatusWatch::Change> change = watch_.Look(doc)) {
    err_ << name_ << "pump status " << CPumpStatusWatch::Describe(*change) << "\n";
  }
}

PumpSummary PumpConsole::Summarise(CPeloranDoc& doc) {
  OnTurn(doc);
  PumpSummary summary;
  if (const std::optional<CPumpStatusWatch::Change>& last = watch_.Last()) {
    summary.code = last->code;
    summary.text = last->text;
  }
  summary.reportedVolumeMl = doc.GetPump().GetTotalVolume();
  summary.modelVolumeMl = watch_.GetModelVolume();
  return summary;
}

}  // namespace cli
