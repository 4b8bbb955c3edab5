// The event loop of peloran-devsim: one pseudo-terminal per device, polled together with a
// stop descriptor (the signal descriptor of SIGINT and SIGTERM), and a tick of real time that
// moves every device on.
//
// A device's time starts when a program first opens its line and runs on from then, whether
// or not the line stays open (a pump keeps pumping); what it sends while nobody holds the line
// is dropped.
//
// Threads: one thread; Run returns when the stop descriptor becomes readable or the lifetime
// says so.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "devsim/devsim_options.h"
#include "devsim/pty_port.h"
#include "platform/clock.h"

namespace devsim {

struct ServerLifetime {
  std::int64_t linger_ms = -1;    // after the last line was closed; negative: never
  std::int64_t waitOpen_ms = -1;  // when no line has been opened yet; negative: never
};

class CDevsimServer {
 public:
  // Between two ticks of the devices.
  static constexpr int kTick_ms = 10;
  // Read from a line at once at most.
  static constexpr std::size_t kReadChunk = 4096;

  // `clock` and `log` (may be null: no log) must outlive the server.
  CDevsimServer(platform::Clock& clock, std::ostream* log) : clock_(clock), log_(log) {}

  // Creates the pseudo-terminal of every device. False with the reason in `error`.
  bool OpenPorts(std::vector<DeviceRequest> devices, std::string& error);
  // The patient between the devices (null: none): its time runs from when the first line was
  // opened; the pumps feed it and the monitors show it. Given after OpenPorts.
  void SetPatient(std::unique_ptr<CDevsimPatient> patient);

  struct Served {
    int com;
    std::string type;
    std::string path;
  };
  std::vector<Served> Ports() const;

  // Serves until `stopDescriptor` is readable or the lifetime has run out; 0.
  int Run(int stopDescriptor, const ServerLifetime& lifetime);

  // One line per device that has something to tell: "com1 graseby delivered_ml=4.5321"; with a
  // patient, a last line "patient second=600 plasma=3.0012 effect=2.9531 bis=48.2".
  std::string Summaries() const;

 private:
  struct Device {
    DeviceRequest request;
    CPtyPort port;
    bool everAttached = false;
    bool attached = false;
    std::int64_t time_ms = 0;
    std::uint32_t lastTick = 0;
  };
  void Serve(Device& device, std::uint32_t now);
  void AdvancePatient(std::uint32_t now);
  void NoteAttachment(Device& device, std::uint32_t now);
  bool LifetimeOver(const ServerLifetime& lifetime, std::uint32_t now) const;
  bool WaitForWork(int stopDescriptor);
  void Log(const Device& device, const char* what) const;

  platform::Clock& clock_;
  std::ostream* log_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::unique_ptr<CDevsimPatient> patient_;
  std::optional<std::uint32_t> patientStart_;
  std::uint32_t started_ = 0;
  std::uint32_t lastClose_ = 0;
};

}  // namespace devsim
