#include "cli/monitor_summary.h"

#include <string>

#include "devices/monitors/eeg_monitor.h"
#include "devices/serial_port.h"
#include "session/peloran_doc.h"

namespace cli {

namespace {

constexpr std::size_t kAnaesthesiaDevice = 1;
constexpr std::size_t kEegDevice = 2;
constexpr std::size_t kAnalgesiaDevice = 3;

std::string LineName(std::int32_t port) {
  if (port >= 0 && port < CSerialPort::kPortCount) {
    return std::string(CSerialPort::kPortNames[static_cast<std::size_t>(port)]);
  }
  return "port " + std::to_string(port);
}

std::string EegName(const CEegMonitor* eeg) {
  switch (eeg != nullptr ? eeg->GetMonitorType() : 0) {
    case CEegMonitor::kAspectA1000:
      return "EEG monitor (Aspect A-1000)";
    case CEegMonitor::kAspectA2000:
      return "EEG monitor (Aspect A-2000)";
    case CEegMonitor::kAspectA2000File:
      return "EEG monitor (recorded A-2000 file)";
    default:
      return "EEG monitor";
  }
}

// The status texts are padded for the view; the summary shows them without the padding.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

std::int64_t FileLinesLost(CPeloranDoc& doc, std::size_t device) {
  const CEegMonitor* eeg = doc.GetEegMonitor();
  switch (device) {
    case kAnaesthesiaDevice:
      return doc.GetAnaesthesiaMonitor().GetFileLinesLost();
    case kEegDevice:
      return eeg != nullptr ? eeg->GetFileLinesLost() : 0;
    default:
      return doc.GetAnalgesiaMonitor().GetFileLinesLost();
  }
}

MonitorSummary Summarise(CPeloranDoc& doc, std::size_t device, std::string name, std::string line) {
  MonitorSummary summary;
  summary.fileLinesLost = FileLinesLost(doc, device);
  summary.name = std::move(name);
  summary.line = std::move(line);
  std::string text;
  summary.status = doc.GetMonitorStatus(device, text);
  summary.statusText = Trimmed(std::move(text));
  return summary;
}

}  // namespace

std::int64_t MonitorFileLinesLost(CPeloranDoc& doc) {
  return FileLinesLost(doc, kAnaesthesiaDevice) + FileLinesLost(doc, kEegDevice) +
         FileLinesLost(doc, kAnalgesiaDevice);
}

std::vector<MonitorSummary> SummariseMonitors(CPeloranDoc& doc,
                                              const settings::DeviceConfiguration& devices) {
  const CEegMonitor* eeg = doc.GetEegMonitor();
  const bool replay = eeg != nullptr && eeg->GetMonitorType() == CEegMonitor::kAspectA2000File;
  return {Summarise(doc, kAnaesthesiaDevice, "Anaesthesia monitor (Datex AS/3)",
                    LineName(devices.anaesthesiaMonitorPort)),
          Summarise(doc, kEegDevice, EegName(eeg), replay ? "" : LineName(devices.eegPort)),
          Summarise(doc, kAnalgesiaDevice, "Analgesia-index monitor (ANEMON-I)",
                    LineName(devices.analgesiaMonitorPort))};
}

}  // namespace cli
