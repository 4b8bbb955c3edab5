#include "devices/monitors/monitor_status.h"

namespace {

std::string_view BareText(int code) {
  switch (code) {
    case MonitorStatus::kOk:
      return "Ok";
    case MonitorStatus::kTooManyArtefacts:
      return "Data invalid, too many artefacts";
    case MonitorStatus::kNotAssigned34:
    case MonitorStatus::kNotAssigned35:
    case MonitorStatus::kNotAssigned36:
      // The tabs cover the width in the view; this text is not padded any further.
      return "Not assigned noncritical\t\t\t    ";
    case MonitorStatus::kLowSignalQuality:
      return "Data invalid. Too low SQI";
    case MonitorStatus::kNoData:
      return "NO DATA. CHECK CONNECTION";
    case MonitorStatus::kReceiveError:
      return "Error in received string";
    case MonitorStatus::kNoStringReceived:
      return "NO STRING RECEIVED. CHECK CONNECTION";
    case MonitorStatus::kDeviceNotFound:
      return "DEVICE NOT FOUND! PLEASE CONNECT DEVICE";
    case MonitorStatus::kSetupError:
      return "Monitor setup error. Please check probes";
    default:
      return {};
  }
}

bool HoldsTabs(std::string_view text) {
  return text.find('\t') != std::string_view::npos;
}

}  // namespace

std::string MonitorStatus::Text(int code) {
  std::string text(BareText(code));
  if (!text.empty() && !HoldsTabs(text) && text.size() < kTextWidth) {
    text.append(kTextWidth - text.size(), ' ');
  }
  return text;
}
