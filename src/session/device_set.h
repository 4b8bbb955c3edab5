// CDeviceSet: the devices of one session — the pump (a quietly connected simulated pump unless
// the session start replaced it, with the Fresenius base-station link when one is configured),
// the EEG monitor (from the monitor factory, or a simulated patient in a rehearsal), the
// anaesthesia monitor (Datex AS/3) and the analgesia-index monitor (ANEMON-I): their
// connection at the session start, their polling in each turn of the control loop, their data
// lines, their part of a sample and of a data line, and their states for the status line.
//
// A monitor whose port is "Off" stays closed and is skipped everywhere: it connects to nothing,
// never has new values, writes no data line and reports the serial status 13, and its columns
// of the session data line hold what its driver reports with a closed port. A monitor whose
// configured port cannot be opened is not dropped in silence: the user is asked whether the
// session goes on without it.
//
// Threads: the connections on the session-start thread; Poll, WriteDataLines and
// SampleMonitors on the control thread; the getters and the monitor values of a data line from
// any thread (drivers follow their own thread rules); the program options (the simulated
// patient, its scenario, the recorded EEG file) on the user-interface thread before a session
// starts. A driver that was ever current is kept until ResetPumps or ResetMonitors, which run
// only while no session thread runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/monitors/anemon_monitor.h"
#include "devices/monitors/datex_as3.h"
#include "devices/monitors/scenario_file.h"
#include "devices/pumps/fresenius_link.h"
#include "devices/pumps/simulated_pump.h"
#include "devices/session_interface.h"
#include "files/session_file_writer.h"
#include "files/session_line_values.h"
#include "pk/pk_model.h"
#include "platform/clock.h"
#include "platform/prompt_codes.h"
#include "platform/serial_line.h"
#include "platform/user_interface.h"
#include "session/monitor_factory.h"
#include "session/pump_volume_source.h"
#include "session/sample_history.h"
#include "settings/session_configuration.h"

class CSimulatedPatientEeg;

// What the device set needs of its session beyond what the drivers get (SessionInterface).
class DeviceSetHost {
 public:
  virtual ~DeviceSetHost() = default;
  virtual std::uint32_t GetSystemMode() const = 0;
  // The run mode the session was started in (the state word has it only once it runs).
  virtual std::uint32_t GetRequestedMode() const = 0;
  // The configured path and file name, which every monitor file is named from.
  virtual std::string GetBaseFileName() const = 0;
  // A Yes/No question through the prompt service: 0xFFF2 when stopped, else 0 with `yes`.
  virtual std::uint16_t AskYesNo(PromptId id, std::string_view text, bool& yes) = 0;
  virtual void WriteErrorText(std::string_view text) = 0;
  // The record a replay applies: what the monitors show in Track and Calculation mode.
  virtual SessionLineValues GetReplayedValues() const = 0;
};

// Which monitors gave a sample their new values.
struct SampledMonitors {
  bool eeg = false;
  bool anaesthesia = false;
  bool analgesia = false;
};

class CDeviceSet {
 public:
  // The user would not go on without a monitor whose port cannot be opened.
  static constexpr int kDeclined = 1;
  // Devices on the status line: 0 the pump, then the monitors.
  static constexpr std::size_t kAnaesthesiaDevice = 1;
  static constexpr std::size_t kEegDevice = 2;
  static constexpr std::size_t kAnalgesiaDevice = 3;

  // Everything is borrowed and must outlive the set; `session` is what the drivers know as
  // their session, `model` the session's model (neither is used before a connection).
  CDeviceSet(platform::Clock& clock, platform::UserInterface& ui,
             platform::SerialLineProvider* lines, MonitorFactory& monitors,
             SessionInterface& session, CPkModel& model, CSessionFileWriter& fileWriter,
             DeviceSetHost& host);

  CDeviceSet(const CDeviceSet&) = delete;
  CDeviceSet& operator=(const CDeviceSet&) = delete;

  // --- The session start. 0, kDeclined or kAborted, or the driver's result.
  // The anaesthesia and the analgesia-index monitor; a start the user declined at one of them
  // is abandoned there, and the monitors that follow are not tried.
  int ConnectMonitors(const settings::SessionConfiguration& configuration);
  // The configured EEG monitor, or the simulated patient of a rehearsal.
  int ConnectEegMonitor(const settings::SessionConfiguration& configuration);
  // The configured pump becomes current once it is connected.
  int ConnectPump(const settings::DeviceConfiguration& devices);
  // The simulated pump is current again (a start abandoned after the pump was connected).
  void RestoreDefaultPump() { currentPump_.store(&defaultPump_); }

  // --- The control loop.
  // The pump's KeepPumping, then every monitor's CheckForData; true when a monitor has new
  // values.
  bool Poll(std::int32_t now);
  void WriteDataLines(std::int32_t now);
  // The monitors' values of a sample: 0 for a monitor without new values.
  SampledMonitors SampleMonitors(SampleRecord& record);
  // The monitor columns of a data line as it would be written now: each monitor's live values
  // (or what it gives with a closed port), the recorded ones in a replay.
  void FillMonitorLineValues(SessionLineValues& values);

  // --- The devices.
  CPumpDriver& GetPump() { return *currentPump_.load(); }
  CEegMonitor* GetEegMonitor() const { return eeg_.load(); }
  CDatexAS3& GetAnaesthesiaMonitor() { return datex_; }
  CAnemonMonitor& GetAnalgesiaMonitor() { return *anemon_.load(); }
  const CSimulatedPatientEeg* GetSimulatedPatient() const { return simulatedPatient_.load(); }
  int GetPumpType() const { return pumpType_.load(); }
  int GetSyringeType() const { return syringeType_.load(); }
  // Monitor `device` of the status line: its status code and text, the serial code first.
  std::int16_t GetMonitorStatus(std::size_t device, std::string& text);

  // --- Program options, kept across resets.
  void SetVirtualPatientOption(std::optional<std::string> option);
  void SetScenarioEvents(std::vector<ScenarioEvent> events);
  void SetEegRecordingFile(std::string path);

  // The simulated pump current and quietly connected, the configured pumps and the link gone.
  void ResetPumps();
  // The default EEG monitor current, the anaesthesia monitor as constructed, a fresh
  // analgesia-index monitor; the earlier ones gone.
  void ResetMonitors();

 private:
  int OpenMonitorPort(CMonitorDriver& monitor, std::string_view name, std::int32_t port, long baud,
                      int parity, bool rtsCts);
  int ConnectAnaesthesiaMonitor(const settings::DeviceConfiguration& devices);
  int ConnectAnalgesiaMonitor(const settings::DeviceConfiguration& devices);
  bool IsVirtualPatientRequested() const;
  int ConnectSimulatedPatient(const settings::SessionConfiguration& configuration);
  void MakeEegMonitorCurrent(std::unique_ptr<CEegMonitor> eeg);

  platform::Clock& clock_;
  platform::UserInterface& ui_;
  platform::SerialLineProvider* const lines_;
  MonitorFactory& monitorFactory_;
  SessionInterface& session_;
  CPkModel& model_;
  CSessionFileWriter& fileWriter_;
  DeviceSetHost& host_;

  CSimulatedPump defaultPump_;
  // The base-station link of the Fresenius pumps, made by the first Fresenius pump's start and
  // kept until the reset. Declared before the pumps, so they leave it before it goes.
  std::unique_ptr<CFreseniusLink> freseniusLink_;
  // Configured pumps, the current one last; kept until the reset.
  std::vector<std::unique_ptr<CPumpDriver>> retiredPumps_;
  std::atomic<CPumpDriver*> currentPump_{&defaultPump_};
  CPumpVolumeSource pumpVolume_{currentPump_, model_};
  std::atomic<int> pumpType_{0};
  std::atomic<int> syringeType_{0};

  std::unique_ptr<CEegMonitor> defaultEeg_;
  // Configured EEG monitors, the current one last; kept until the reset.
  std::vector<std::unique_ptr<CEegMonitor>> retiredEegs_;
  std::atomic<CEegMonitor*> eeg_{nullptr};
  std::atomic<const CSimulatedPatientEeg*> simulatedPatient_{nullptr};
  // The anaesthesia monitor is reset for each session start. The analgesia-index monitor is
  // made anew for each session start; the earlier ones are kept until the reset, as the view
  // may still read them.
  CDatexAS3 datex_;
  std::vector<std::unique_ptr<CAnemonMonitor>> anemonMonitors_;
  std::atomic<CAnemonMonitor*> anemon_{nullptr};

  mutable std::mutex optionMutex_;
  std::optional<std::string> virtualPatientOption_;
  std::vector<ScenarioEvent> scenarioEvents_;
  std::string eegRecordingFile_;
};
