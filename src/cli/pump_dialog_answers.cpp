#include "cli/pump_dialog_answers.h"

#include <cstdio>
#include <string>

#include "devices/pumps/serial_pump_driver.h"

namespace cli {

namespace {

using Press = ClosedLoopAnswers::Press;

bool Contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

}  // namespace

PumpDialogAnswers::PumpDialogAnswers(const PumpDialogRequest& request) : request_(request) {}

std::optional<PumpDialogAnswers::Answer> PumpDialogAnswers::Find(std::string_view text) const {
  if (Contains(text, CSerialPumpDriver::kPurgeQuestion)) {
    return Answer{
        {request_.purge ? Press::kButton1 : Press::kButton2, 0, request_.purge ? "yes" : "no"}, 0};
  }
  if (Contains(text, CSerialPumpDriver::kPurgingPrompt)) {
    return Answer{{Press::kButton1, 0, "Stop after " + std::to_string(kPurgeMs / 1000) + " s"},
                  kPurgeMs};
  }
  if (Contains(text, CSerialPumpDriver::kSyringeVolumeQuestion)) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", request_.syringeVolumeMl);
    return Answer{{Press::kValue, request_.syringeVolumeMl, shown}, 0};
  }
  return std::nullopt;
}

}  // namespace cli
