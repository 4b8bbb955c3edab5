#include "devsim/devsim_server.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>

namespace devsim {

bool CDevsimServer::OpenPorts(std::vector<DeviceRequest> devices, std::string& error) {
  for (DeviceRequest& request : devices) {
    auto device = std::make_unique<Device>();
    device->request = std::move(request);
    if (!device->port.Open(error)) {
      return false;
    }
    devices_.push_back(std::move(device));
  }
  return true;
}

void CDevsimServer::SetPatient(std::unique_ptr<CDevsimPatient> patient) {
  patient_ = std::move(patient);
  for (const auto& device : devices_) {
    device->request.emulator->SetLiveValues(patient_.get());
  }
}

// The patient's time starts with the first line opened; it takes what every pump delivered.
void CDevsimServer::AdvancePatient(std::uint32_t now) {
  if (!patient_) {
    return;
  }
  double delivered_ml = 0.0;
  for (const auto& device : devices_) {
    if (device->everAttached && !patientStart_) {
      patientStart_ = now;
    }
    delivered_ml += device->request.emulator->DeliveredVolume_ml().value_or(0.0);
  }
  if (patientStart_) {
    patient_->Advance(static_cast<std::int64_t>(platform::TickElapsedMs(*patientStart_, now)),
                      delivered_ml);
  }
}

std::vector<CDevsimServer::Served> CDevsimServer::Ports() const {
  std::vector<Served> ports;
  for (const auto& device : devices_) {
    ports.push_back({device->request.com, device->request.type, device->port.SlavePath()});
  }
  return ports;
}

int CDevsimServer::Run(int stopDescriptor, const ServerLifetime& lifetime) {
  started_ = clock_.TickCountMs();
  lastClose_ = started_;
  for (;;) {
    const std::uint32_t now = clock_.TickCountMs();
    for (const auto& device : devices_) {
      NoteAttachment(*device, now);
    }
    AdvancePatient(now);
    for (const auto& device : devices_) {
      Serve(*device, now);
    }
    if (LifetimeOver(lifetime, now) || WaitForWork(stopDescriptor)) {
      return 0;
    }
  }
}

void CDevsimServer::NoteAttachment(Device& device, std::uint32_t now) {
  const bool attached = device.port.PeerAttached();
  if (attached == device.attached) {
    return;
  }
  device.attached = attached;
  if (attached && !device.everAttached) {
    device.everAttached = true;
    device.lastTick = now;
  }
  if (!attached) {
    device.port.DropPending();
    lastClose_ = now;
  }
  Log(device, attached ? "opened" : "closed");
}

void CDevsimServer::Serve(Device& device, std::uint32_t now) {
  if (!device.everAttached) {
    return;
  }
  device.time_ms += platform::TickElapsedMs(device.lastTick, now);
  device.lastTick = now;
  CDeviceEmulator& emulator = *device.request.emulator;
  if (device.attached) {
    for (std::vector<std::uint8_t> bytes = device.port.Read(kReadChunk); !bytes.empty();
         bytes = device.port.Read(kReadChunk)) {
      emulator.Receive(bytes, device.time_ms);
    }
  }
  emulator.Tick(device.time_ms);
  const std::vector<std::uint8_t> out = emulator.TakeOutput(device.time_ms);
  if (device.attached) {
    device.port.Write(out);
  }
}

std::string CDevsimServer::Summaries() const {
  std::string lines;
  for (const auto& device : devices_) {
    const std::string summary = device->request.emulator->Summary();
    if (!summary.empty()) {
      lines += "com" + std::to_string(device->request.com) + " " + device->request.type + " " +
               summary + "\n";
    }
  }
  if (patient_) {
    const CPatientModel& model = patient_->Model();
    char line[160];
    std::snprintf(line, sizeof line, "patient second=%d plasma=%.4f effect=%.4f bis=%.1f\n",
                  model.Now(), model.PlasmaConcentration(), model.EffectSiteConcentration(),
                  model.Readings().bis);
    lines += line;
  }
  return lines;
}

bool CDevsimServer::LifetimeOver(const ServerLifetime& lifetime, std::uint32_t now) const {
  bool anyEver = false;
  for (const auto& device : devices_) {
    if (device->attached) {
      return false;
    }
    anyEver = anyEver || device->everAttached;
  }
  if (!anyEver) {
    return lifetime.waitOpen_ms >= 0 && platform::TickElapsedMs(started_, now) >=
                                            static_cast<std::uint64_t>(lifetime.waitOpen_ms);
  }
  return lifetime.linger_ms >= 0 &&
         platform::TickElapsedMs(lastClose_, now) >= static_cast<std::uint64_t>(lifetime.linger_ms);
}

// Waits up to one tick for bytes from an open line or the stop; true on the stop.
bool CDevsimServer::WaitForWork(int stopDescriptor) {
  std::vector<pollfd> watched;
  watched.push_back({stopDescriptor, POLLIN, 0});
  for (const auto& device : devices_) {
    if (device->attached) {
      watched.push_back({device->port.MasterDescriptor(), POLLIN, 0});
    }
  }
  const int ready = poll(watched.data(), watched.size(), kTick_ms);
  return ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void CDevsimServer::Log(const Device& device, const char* what) const {
  if (log_ == nullptr) {
    return;
  }
  *log_ << "peloran-devsim: com" << device.request.com << " (" << device.request.type << ", "
        << device.port.SlavePath() << ") " << what << " at device second " << device.time_ms / 1000
        << "\n"
        << std::flush;
}

}  // namespace devsim
