// CPeloranDoc: one session, one patient case. The document owns everything a session needs —
// the model, the pump, the monitors, the session files, the closed-loop tables, the sample
// history, the prompt service and the worker threads — and the 32-bit state word that every
// other part reads. It is what drivers, the infusion step, the controller and the estimators
// know as their SessionInterface.
//
// A session is started by StartSession with a run mode; the start runs on a worker thread
// (RunSessionStart: terms of usage, configuration, devices, files, start-up poll, the Start
// button) and hands over to the loop of the run mode (RunMainLoop for Real and Simulation,
// the replay loops for Track and Calculation). StopSession ends every thread in turn; none is
// ever killed.
//
// The document keeps the commands and the control cycle; four parts of it live in classes of
// their own, each reaching the document only through a small host interface that it
// implements: the session clock (session time, the user-interface timer's ticks and the step
// watch, session_clock.h), the device set (pump and monitors, device_set.h), the replay runner
// (Track and Calculation loops, replay/replay_runner.h) and the closed-loop start-up
// (closed_loop_startup.h).
//
// Threads:
// - user-interface thread: the constructor, the destructor, StartSession, TogglePause,
//   StartSyringeChange, SetTargetMode, RequestClosedLoopToggle, StepInduction (its status
//   text waits at most 150 ms for the prompt channel), SetVirtualPatientOption,
//   SetEegRecordingFile, WriteUserEvent, SetFast, SetStoreInterval, ToggleAlarmSound,
//   OnSessionTimer, ExplainProgramFunctionality, ResetSession (it closes a session that still
//   runs first), StopSession. The session start of a replay calls TogglePause on its own
//   thread, before the user can.
// - any thread: the state word (GetSystemMode, SetStateBits, ClearStateBits,
//   ReplaceTargetModeBits), the clock (GetRelativeTime, ShiftSessionClock,
//   RequestRecalculation), WriteSessionLine, WriteErrorText, the SessionInterface getters and
//   every plain getter below (single atomic values, or copies taken under their lock).
//   GetModel, GetClosedLoopTables, GetTrackReader and the monitor getters hand out objects that
//   follow their own thread rules; the document changes them only during the session start
//   and the reset.
// - control thread (start-up poll, main loop, replay loop): StoreData and TakeSample, as the
//   infusion step of the pump calls them.
// The clock lock, the data-file lock, the sample-history semaphore and the monitors' locks are
// never held together.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "closedloop/bayes_estimator.h"
#include "closedloop/bayes_estimator_host.h"
#include "closedloop/closed_loop_controller.h"
#include "closedloop/closed_loop_host.h"
#include "closedloop/hill_parameter_history.h"
#include "devices/monitors/anemon_monitor.h"
#include "devices/monitors/datex_as3.h"
#include "devices/monitors/scenario_file.h"
#include "devices/pumps/fresenius_link.h"
#include "devices/pumps/simulated_pump.h"
#include "devices/session_interface.h"
#include "files/session_data_file.h"
#include "files/session_error_log.h"
#include "files/session_file_writer.h"
#include "files/session_line_values.h"
#include "pk/closed_loop_variables.h"
#include "pk/hill_parameters.h"
#include "pk/pk_model.h"
#include "pk/population_check.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lockstep.h"
#include "platform/semaphore.h"
#include "platform/serial_line.h"
#include "platform/settings_store.h"
#include "platform/user_interface.h"
#include "platform/user_interface_warnings.h"
#include "platform/view_codes.h"
#include "platform/worker_thread.h"
#include "session/closed_loop_startup.h"
#include "session/configuration_dialog.h"
#include "session/device_monitor_factory.h"
#include "session/device_set.h"
#include "session/monitor_factory.h"
#include "session/process_services.h"
#include "session/program_help.h"
#include "session/prompt_service.h"
#include "session/pump_volume_source.h"
#include "session/replay/replay_runner.h"
#include "session/replay/track_file_reader.h"
#include "session/sample_history.h"
#include "session/session_clock.h"
#include "session/session_hill_samples.h"

class CSimulatedPatientEeg;

class CPeloranDoc final : public SessionInterface,
                          public ClosedLoopHost,
                          public BayesEstimatorHost,
                          private SessionClockHost,
                          private ReplayHost,
                          private ClosedLoopStartupHost,
                          private DeviceSetHost {
 public:
  // Results of RunSessionStart (the start thread's exit code).
  static constexpr int kStarted = 0;
  // The user said "No" to the terms, cancelled the configuration or the file chooser.
  static constexpr int kDeclined = CDeviceSet::kDeclined;
  // A track file that cannot be replayed (the message was shown).
  static constexpr int kTrackFileRejected = -1;
  static constexpr int kAborted = ::kAborted;
  // A device or the model refused the configuration after its message; or the result a
  // device driver gave.
  static constexpr int kUnusable = CPkModel::kUnusable;
  // The patient lies outside the set's studied population and the user has not accepted it.
  static constexpr int kOutsidePopulation = CPopulationCheck::kOutsideStudiedRange;
  // The session data file or the PK report cannot be written (a folder in the way, a
  // read-only file): a recording without its report could never be replayed.
  static constexpr int kFilesUnwritable = -21;

  // View codes the document posts.
  static constexpr int kViewRefreshAll = view_code::kRefreshAll;
  static constexpr int kViewPauseStarted = view_code::kPauseStarted;
  static constexpr int kViewPrompt = view_code::kPrompt;
  static constexpr int kViewTargetModeChanged = view_code::kTargetModeChanged;
  static constexpr int kViewMonitorValues = view_code::kMonitorValues;
  static constexpr int kViewPauseEnded = view_code::kPauseEnded;
  static constexpr int kViewInfusionStep = view_code::kInfusionStep;

  // Update hints the document asks the views for, in the views' own bits: a syringe change
  // redraws the function keys, the device status its lamps, each second the clocks and the
  // values beside them, a change of target mode the keys, their enabling and the targets.
  static constexpr unsigned kHintSyringeChange = view_hint::kFunctionKeys;
  static constexpr unsigned kHintDeviceStatus = view_hint::kLampsOnly;
  static constexpr unsigned kHintValues = view_hint::kClocks;
  static constexpr unsigned kHintTargetMode =
      view_hint::kFunctionKeys | view_hint::kEnabling | view_hint::kTargets;
  static constexpr unsigned kHintGraphs = view_hint::kGraphs;
  static constexpr unsigned kHintModelAge = view_hint::kBayes;

  // Kinds of data line.
  static constexpr int kLineClosedLoop = 0;
  static constexpr int kLinePump = 1;
  static constexpr int kLineMessage = 2;

  // Defaults after a reset, seconds.
  static constexpr std::int32_t kDefaultStoreInterval = 10;
  static constexpr std::int16_t kDefaultTimeIncrement = 10;
  static constexpr float kDefaultClosedLoopTarget = 100.0f;
  static constexpr std::int32_t kDefaultEstimationMask = 3;
  static constexpr std::size_t kClosedLoopTableSize = 11;
  static constexpr std::size_t kDeviceCount = 4;
  // The device status line shows at most this many characters of a status text.
  static constexpr std::size_t kStatusTextLength = 39;

  static constexpr std::string_view kTermsOfUsage =
      "By using Peloran, you explicitly agree with these terms of usage. If you transfer a "
      "Peloran-operated case to someone else, you HAVE TO tell him about the terms of usage. "
      "(press alt-shift-F1) \r\n\r\n"
      "PELORAN IS NO COMMERCIAL SOFTWARE NOR A MEDICALLY APPROVED DEVICE. It is an EXPERIMENTAL "
      "program designed to ASSIST in medical research. The operator of Peloran is the ONLY one "
      "to maintain responsability on his patient. \r\n\r\n"
      "This program has been designed with maximum care. Yet, all software may show bugs, even "
      "though it seems functionally correct at first sight. Therefore, PELORAN should be "
      "operated under CONSTANT supervision of QUALIFIED PERSONNEL only. \r\n\r\n"
      "PLEASE DO NOT RUN ANY OTHER PROGRAM WHEN USING PELORAN. ANY BUG IN THE OTHER PROGRAM MAY "
      "CAUSE YOUR OS AND PELORAN TO GO DOWN. YOU WOULDN'T LIKE THIS TO HAPPEN IN A CRITICAL "
      "SURGICAL SITUATION.... \r\n\r\n"
      "If necessary, reinstall the peloran.hlp file.\r\n\r\n"
      "Press alt-shift-F1 to call these help items any time. ";

  static constexpr std::string_view kWelcomeText =
      "Welcome to the PELORAN anaesthesia controller. \r\n"
      "See the about box for some interesting background information. \r\n"
      "\r\n"
      " Please do not start the program without reading the terms of usage. You can find them "
      "in the help file. Press alt-shift-F1 to call help any time. \r\n"
      "\r\n"
      "REMARK ! TWO INFUSED DRUG CONCENTRATIONS HAVE CHANGED!\r\n"
      "- sufentanyl concentration has changed from 50ug/ml to 5ug/ml !!\r\n"
      "- remifentanyl concentration has changed from 50 ug/ml to 20 ug/ml !!\r\n"
      "- dilute your solutions accordingly !";

  static constexpr std::string_view kPressStartText = "Press start to start the program";

  // Everything is borrowed and must outlive the document. `lines` may be null (no serial
  // device can then be opened); so may `monitors` (the program's own EEG monitor drivers).
  // `services` are the program's shared ones; a document without them keeps its own, which
  // serves a program that runs one document only.
  CPeloranDoc(platform::Clock& clock, platform::UserInterface& ui,
              platform::SettingsStore& settings, platform::SerialLineProvider* lines,
              ConfigurationDialog& dialog, ProgramHelp& help, MonitorFactory* monitors = nullptr,
              ProcessServices* services = nullptr);
  // Stops the session and waits for every thread.
  ~CPeloranDoc() override;

  CPeloranDoc(const CPeloranDoc&) = delete;
  CPeloranDoc& operator=(const CPeloranDoc&) = delete;

  // --- Commands.

  // Starts a session in run mode `requestedMode` (system_mode::kSimulation, kReal, kTrack or
  // kCalculation), replaying `trackPath` in the replay modes (without one a file chooser asks).
  // Ignored while a session is starting or running. Always 1.
  int StartSession(std::uint32_t requestedMode, std::optional<std::string> trackPath = {});
  // F9: pauses or resumes the infusion (a replay: the replay clock).
  void TogglePause();
  // F4: runs the pump's syringe change on a thread of its own, unless one is running.
  void StartSyringeChange();
  // F2 and the target-mode buttons: 1 plasma, 2 effect site, 3 bolus/infusion.
  void SetTargetMode(std::uint32_t mode);
  // F3: engages (`on`) or disengages closed loop on a thread of its own; nothing while a
  // toggle is being processed.
  void RequestClosedLoopToggle(bool on);
  // The closed-loop set-up button, and F3 during the induction: from the concentration rise
  // to maintaining, and from maintaining to the Hill calculation (on its own thread). Does
  // nothing in any other phase. 0, or kAborted when the session closed during its text.
  int StepInduction() { return startup_.StepInduction(); }
  // Simulation sessions started after this rehearse closed loop on a simulated patient in
  // place of the configured EEG monitor: "default" (the session's patient, VirtualPatient::
  // Default), a named patient (virtual_patient_library.h) or the path of a virtual patient
  // file; empty for none. A program option, kept across resets.
  void SetVirtualPatientOption(std::optional<std::string> option) {
    devices_.SetVirtualPatientOption(std::move(option));
  }
  // The events of a scenario (scenario_file.h) for the simulated patient of the sessions
  // started after this; kept across resets.
  void SetScenarioEvents(std::vector<ScenarioEvent> events) {
    devices_.SetScenarioEvents(std::move(events));
  }
  // The closed-loop controller sees each measured value as the mean of the measurements of
  // the last `seconds` before it (0, the default: as measured). A program option, kept across
  // resets; the data file and the estimators keep the measured values.
  void SetMeasuredValueMean(std::int32_t seconds) { measuredMean_s_.store(seconds); }
  // Sessions started after this go on where the patient lies outside the population the
  // parameter set was fitted on (or a kinetic file is implausible): the researcher has said
  // he knows. The PK report and the data file's first message line record it. Without it such
  // a session does not start, and the message names the set, the covariate and its range. A
  // program option, kept across resets.
  void SetOutsidePopulationAccepted(bool accepted) { outsidePopulationAccepted_.store(accepted); }
  // The window program asks instead, at each start: `question` gets the refusal (it names the
  // set, the covariate and its range) and answers whether the researcher goes on. Set on the
  // user-interface thread before any session starts; called on the session-start thread.
  using OutsidePopulationQuestion = std::function<bool(const std::string& refusal)>;
  void SetOutsidePopulationQuestion(OutsidePopulationQuestion question) {
    outsidePopulationQuestion_ = std::move(question);
  }
  // The recorded A-2000 data file that a session configured for the replay of a monitor file
  // plays, so that its connection asks for no file; empty lets the user choose. A program
  // option, kept across resets.
  void SetEegRecordingFile(std::string path) { devices_.SetEegRecordingFile(std::move(path)); }
  // A user event ("Intubation ", "Coagulation ", ... or the user's own text): one Msg line.
  void WriteUserEvent(std::string_view text);
  // F5.
  void SetFast(bool fast) {
    fast_.store(fast ? 1 : 0);
    replay_.Wake();  // a replay loop waiting for its next record jumps at once
  }
  // A Calculation session stores its lines through a gap in the recording (--fill-gaps); by
  // default it stores the line before the gap, a message line naming it and the line of the
  // record after it. A program option, kept across resets.
  void SetFillGaps(bool fill) { replay_.SetFillGaps(fill); }
  bool IsFast() const override { return fast_.load() != 0; }
  bool IsPaused() const override { return paused_.load() != 0; }
  bool IsSyringeChangeRunning() const { return syringeChange_.load() != 0; }
  // The view's storage-interval slider (1 .. time increment).
  void SetStoreInterval(std::int32_t seconds);
  std::int32_t GetStoreInterval() const override { return storeInterval_.load(); }
  // The help command: shows the program-function help and records that this operator read it.
  void ExplainProgramFunctionality();

  // The work of the 250 ms user-interface timer; the GUI's timer or the command-line program
  // calls it while the timer is started (a call while it is stopped does nothing).
  void OnSessionTimer();
  bool IsTimerStarted() const { return sessionClock_.IsTimerStarted(); }

  // Returns every field to its reset value; a session that still runs is stopped first.
  void ResetSession();
  // Ends every thread of the session, in turn, calling `processPendingEvents` (the window's
  // message pump) between waits of 10 ms. False when a close is already running.
  bool StopSession(const std::function<void()>& processPendingEvents = {});

  // --- The state word.
  std::uint32_t GetSystemMode() const override { return systemMode_.load(); }
  void SetStateBits(std::uint32_t bits) { systemMode_.fetch_or(bits); }
  void ClearStateBits(std::uint32_t bits) override { systemMode_.fetch_and(~bits); }
  // Replaces the TargetMode bits by `mode` (0..3) in one atomic step.
  void ReplaceTargetModeBits(std::uint32_t mode);

  // --- The control cycle.
  std::int32_t GetRelativeTime() const override;
  // Moves the session clock on by `seconds` (back for a negative value).
  void ShiftSessionClock(std::int32_t seconds) override { sessionClock_.Shift(seconds); }
  // The infusion step computes at the next second.
  void RequestRecalculation() override;
  void StoreData(std::int32_t now) override;
  void TakeSample(std::int32_t now) override;
  // One line of the session data file: kind 0 "CL", 1 "Pump", 2 "Msg"; `queryPump` reads the
  // volume from the pump device. Dropped when the data-file lock stays busy for 2000 ms.
  void WriteSessionLine(std::string_view text, int kind, bool queryPump) override;
  // The seconds fast mode moves the clock in one turn: one time increment, or less so that
  // the clock lands exactly on the next infusion time.
  static std::int32_t FastStep(std::int32_t now, std::int32_t nextInfusionTime,
                               std::int32_t timeIncrement);

  // --- Results and state for the view, the command-line program and tests.
  CPromptService& GetPromptService() { return prompt_; }
  // The recorded file of a replay, open after its two header lines (replay thread).
  TrackFileReader& GetTrackReader() { return replay_.GetTrackReader(); }
  CPkModel& GetModel() { return model_; }
  CPumpDriver& GetPump() { return devices_.GetPump(); }
  // The EEG monitor in use; null when the document has none.
  CEegMonitor* GetEegMonitor() { return devices_.GetEegMonitor(); }
  // The anaesthesia and the analgesia-index monitor (port closed until a session configures
  // them); their getters and GetStatus follow the drivers' thread rules.
  CDatexAS3& GetAnaesthesiaMonitor() { return devices_.GetAnaesthesiaMonitor(); }
  CAnemonMonitor& GetAnalgesiaMonitor() { return devices_.GetAnalgesiaMonitor(); }
  // Device `device` of the status line (1 anaesthesia monitor, 2 EEG monitor, 3 analgesia-
  // index monitor): its status code and text, the serial code first.
  std::int16_t GetMonitorStatus(std::size_t device, std::string& text) {
    return devices_.GetMonitorStatus(device, text);
  }
  CSampleHistory& GetSampleHistory() { return sampleHistory_; }
  ClosedLoopTables& GetClosedLoopTables() { return tables_; }
  float GetPlasmaConcentration() const { return plasma_.load(); }
  float GetEffectConcentration() const override { return effectSite_.load(); }
  void SetTargetConcentration(float target) override { target_.store(target); }
  float GetClosedLoopTarget(std::size_t index) const override;
  void SetClosedLoopTarget(std::size_t index, float value) override;
  // The closed-loop choices of the session (the controller and the estimators read them).
  float GetClosedLoopWeight(std::size_t index) const override {
    return startup_.GetClosedLoopWeight(index);
  }
  float GetDifferentialFactor() const override { return startup_.GetDifferentialFactor(); }
  int GetControllerType() const override { return startup_.GetControllerType(); }
  // 1 plasma, 0 effect site.
  int GetClosedLoopTargetKind() const { return startup_.GetClosedLoopTargetKind(); }
  std::int32_t GetEstimationMask() const override { return estimationMask_.load(); }
  bool IsBayesOn() const override { return bayesOn_.load(); }
  float GetBisSampleTimeConstant() const override { return bisSampleTimeConstant_.load(); }
  float GetNibpSampleTimeConstant() const override { return nibpSampleTimeConstant_.load(); }
  std::int16_t GetBisCountdown() const { return startup_.GetBisCountdown(); }
  std::int16_t GetBpCountdown() const { return startup_.GetBpCountdown(); }
  // The main loop's bookkeeping, for a clock that paces it: whether the calling thread is the
  // main loop of the live session, and the last session second whose controller step,
  // infusion step and store have all been done (-1 before the first).
  bool IsMainLoopThread() const { return std::this_thread::get_id() == mainLoopThread_.load(); }
  std::int32_t GetCompletedSecond() const { return sessionClock_.GetCompletedSecond(); }
  // F7.
  void ToggleAlarmSound() { alarmSound_.fetch_xor(1); }
  bool IsAlarmSoundOn() const { return alarmSound_.load() != 0; }
  std::string GetBaseFileName() const override;
  // How long (real time) a session thread on a virtual clock may compute without waiting
  // before the error file names it: 30 s; tests shorten it. Before a session starts.
  void SetStallThresholdMs(std::uint32_t thresholdMs);
  // The lines of this session's data file written whole, and those the system refused.
  std::int64_t GetDataLinesWritten() const { return dataFile_.LinesWritten(); }
  std::int64_t GetDataLinesLost() const { return dataFile_.LinesLost(); }
  // The error-file texts the disk has not taken yet (forgotten by the call), and those lost
  // beyond what is kept; after StopSession.
  std::vector<std::string> TakeUnwrittenErrorLines() { return errorLog_.TakeKeptLines(); }
  std::int64_t GetErrorLinesLost() const { return errorLog_.LinesLost(); }
  // The thread that writes the session files; true from StopSession on when a write has not
  // returned (a stalled disk): the files cannot be closed then.
  CSessionFileWriter& GetFileWriter() { return fileWriter_; }
  bool IsFileWriteStuck() const { return fileWriter_.IsStuck(); }
  // Control steps that came more than a second late (the session was held up), and the
  // seconds the longest of them was late.
  std::int32_t GetLateControlSteps() const { return sessionClock_.GetLateControlSteps(); }
  std::int32_t GetLongestLateSeconds() const { return sessionClock_.GetLongestLateSeconds(); }
  std::string GetOperatorName() const;
  float GetTrackVersion() const { return trackVersion_.load(); }
  // False once a replay has read the last record of its file.
  bool IsTrackActive() const { return replay_.IsTrackActive(); }
  // The values of the replay record being applied (columns 2..19 of its line); the replay
  // loop sets them, the sampler, the data line and the pump's replay accessors read them.
  void SetReplayedValues(const SessionLineValues& values) { replay_.SetReplayedValues(values); }
  SessionLineValues GetReplayedValues() const override { return replay_.GetReplayedValues(); }
  // The status line's text and the four device codes (pump, anaesthesia monitor, EEG monitor,
  // analgesia-index monitor).
  std::string GetStatusText() const;
  // The monitor columns of a data line as it would be written now: each monitor's live values
  // (or what it gives with a closed port), the recorded ones in a replay. Any thread.
  SessionLineValues GetLiveMonitorValues() {
    SessionLineValues values;
    devices_.FillMonitorLineValues(values);
    return values;
  }
  std::array<std::int16_t, kDeviceCount> GetDeviceCodes() const;
  // The device whose text the status line shows (0 pump, 1 anaesthesia, 2 EEG, 3 analgesia
  // monitor), -1 before the first; any thread.
  int GetStatusIndex() const;
  // A click on a device's lamp: the status line shows that device's state now (in Simulation,
  // Track and Calculation, where no device is driven, that it is OK); the views update the
  // lamps and the status line. User-interface thread.
  void ShowDeviceStatus(std::size_t device);
  // The session-start thread's result once it has ended.
  std::optional<int> GetSessionStartResult() const;
  // Waits up to `timeoutMs` for the session-start thread to end; true once it has.
  bool JoinSessionStart(std::uint32_t timeoutMs);
  // The loop thread's result once it has ended.
  std::optional<int> GetLoopResult() const;
  bool AnyThreadRunning() const;

  // --- The closed loop (closed_loop_hosts.cpp; any thread unless said otherwise).
  // The entry range of closed-loop variable `index`'s target field, set when the Hill curves
  // were fitted (lowest effect the curve allows .. its baseline); 0..100 before.
  std::pair<float, float> GetTargetEntryRange(std::size_t index) const {
    return startup_.GetTargetEntryRange(index);
  }
  // The model-age display of the Bayes method: "BIS  model age:" and "12 seconds.", and the
  // estimator's processor time between the last two displays, in units of 10 ms.
  std::string GetModelAgeCaption() const;
  std::string GetModelAgeText() const;
  std::uint64_t GetCalculationEffort() const { return calculationEffort_.load(); }
  // The simulated patient when the session rehearses on one, else null.
  const CSimulatedPatientEeg* GetSimulatedPatient() const { return devices_.GetSimulatedPatient(); }

  // --- ClosedLoopHost and BayesEstimatorHost.
  float GetMaxConcentration() const override;
  std::int32_t GetClosedLoopVariableMask() const override;
  HillParameters GetActiveHillRow(int row) const override;
  void SetActiveHillRow(int row, const HillParameters& curve) override;
  std::int32_t GetLastRiseTime() const override { return startup_.GetLastRiseTime(); }
  void SetLastRiseTime(std::int32_t seconds) override { startup_.SetLastRiseTime(seconds); }
  EegReading ReadEegMonitor() const override;
  void ForEachSampleValueNewestFirst(int index,
                                     const std::function<bool(float)>& visitor) const override;
  bool IsBayesWaitingForSamples() const { return bayes_.IsWaitingForSamples(); }
  platform::Event& GetStopEvent() override { return stopEvent_; }
  platform::Event& GetSampleEvent(std::size_t index) override;
  void AddClosedLoopVariableBits(std::int32_t bits) override;
  BayesPriors GetBayesPriors(int row) const override;
  CHillParameterHistory& GetBisParameterHistory() override { return bisHistory_; }
  CHillParameterHistory& GetNibpParameterHistory() override { return nibpHistory_; }
  void WritePkReportLine(std::string_view text) override;
  void ReportNumericalError(std::string_view message) override;
  std::size_t GetSampleCount() const override { return sampleHistory_.Count(); }
  void ForEachSampleNewestFirst(const BayesSampleVisitor& visitor) const override;

  // --- SessionInterface.
  void WriteErrorText(std::string_view text) override;
  platform::UserInterface* GetUserInterface() override { return &ui_; }
  void ReportModelWarning(std::string_view text) override { platform::ShowWarning(ui_, text); }
  int GetPumpType() const override { return devices_.GetPumpType(); }
  int GetSyringeType() const override { return devices_.GetSyringeType(); }
  platform::Clock& GetClock() override { return clock_; }
  bool IsRunning() const override { return running_.load() == 1; }
  std::int32_t GetInfusionRateUnits() const override { return infusionRateUnits_.load(); }
  std::int32_t GetBolusDoseUnits() const override { return bolusDoseUnits_.load(); }
  std::uint16_t SetUserString(PromptId id, std::string_view text, int type, bool waitForChannel,
                              bool waitForAnswer, double minimum = 0.0, double maximum = 0.0,
                              double value = 0.0) override;
  void ReleaseUserString() override { prompt_.ReleaseUserString(); }
  int GetButton1Code() const override { return prompt_.GetButton1Code(); }
  int GetButton2Code() const override { return prompt_.GetButton2Code(); }
  double GetEnteredValue() const override { return prompt_.GetEnteredValue(); }
  float GetTargetConcentration() const override { return target_.load(); }
  void SetDisplayConcentrations(float plasma, float effectSite) override;
  std::int16_t GetTimeIncrement() const override { return timeIncrement_.load(); }
  void PostViewCode(int code) override { ui_.PostViewCode(code); }
  float GetRecordedBolusToGo() const override { return replay_.GetRecordedBolusToGo(); }
  float GetRecordedVolume() const override { return replay_.GetRecordedVolume(); }

 private:
  // --- The parts' hosts, beyond the public operations above (the parts only).
  // SessionClockHost and ReplayHost.
  bool TellPumpStepLate(std::int32_t lateSeconds, std::int32_t now) override;
  void ApplyRecordedSystemMode(std::uint32_t recorded) override;
  std::int32_t GetNextStoreTime() const override { return nextStoreTime_.load(); }
  void SetNextStoreTime(std::int32_t second) override { nextStoreTime_.store(second); }
  void ShowMessage(std::string_view text) override { platform::ShowWarning(ui_, text); }

  // ClosedLoopStartupHost.
  void ReplaceInductionPhase(std::uint32_t phase) override;
  std::uint32_t GetRequestedMode() const override { return requestedMode_.load(); }
  void ActivateHillTable(HillTableSource source) override;
  void StartEstimatorThread(std::function<int()> procedure) override;
  int RunBayesEstimation() override { return bayes_.RunBayesEstimation(); }
  int EstimateHillCurves() override;

  // --- Session start (session_start.cpp).
  int RunSessionStart();
  int Abandon(int result);
  int RunReplayFileSteps();
  int RunConfigurationSteps();
  int AgreeToTerms();
  void FinishConfiguration();
  int WaitForStartButton();
  void StartModeLoop();
  void StartStepWatch();
  void WaitForStartupPoll();

  // --- Configuration and devices (session_configure.cpp).
  int ConfigureFromDialog();
  void ApplyConfiguration();
  int ConnectDevices();
  int InitialiseModel();
  // Whether the session files of a session with a base name are open for writing; when not,
  // the user is told which one.
  bool SessionFilesWritable();
  // The patient and the set as configured; true (after the message) when the patient lies
  // outside the set's population and the user has not accepted it.
  bool RefusedOutsidePopulation();
  void SetConfiguredPatient();
  void SetConfiguredStateBits();

  // --- Track file (session_track_file.cpp).
  int OpenTrackFile();
  int ReadTrackReport();

  // --- Commands on their own threads (session_commands.cpp).
  int RunSyringeChange();
  int RunClosedLoopToggle();
  void ClearTargetAndManualRate();

  // --- Control cycle (control_cycle.cpp).
  int RunStartupPoll();
  // How long the control loop sleeps when the current second has been processed.
  std::uint32_t TurnSleepMs() const;
  // False when the poll is to end (Start pressed or the session stopped).
  bool WaitForStartupTurn();
  int RunMainLoop();
  void RunOneSecond(std::int32_t second, int& result);
  // Tells the user, from the control thread, when data lines could not be written (a full
  // disk) and when writing works again; the session goes on either way.
  void ReportDataFileTrouble(std::int32_t second);
  bool PollDevices(std::int32_t now);
  // The monitors' part of a sample; each monitor that gave one counts its countdown down and
  // wakes the readers of its variables.
  void SampleMonitors(SampleRecord& record);
  void SetSampleEvents(std::initializer_list<int> variables);
  void SampleReplayedValues(SampleRecord& record);

  // --- User-interface timer (session_timer.cpp).
  void RotateDeviceStatus();
  void UpdateModelAge();
  std::int32_t ModelAgeRow();

  // The table's switch for the session start's own thread, and its copy for every other.
  void SetBayesSwitch(std::int32_t on);

  // --- Thread bookkeeping (peloran_doc.cpp).
  void StartThread(std::unique_ptr<platform::WorkerThread>& slot,
                   platform::WorkerThread::Procedure procedure, platform::ThreadPriority priority);
  void WaitForThread(const std::unique_ptr<platform::WorkerThread>& slot,
                     const std::function<void()>& processPendingEvents) const;
  bool IsThreadRunning(const std::unique_ptr<platform::WorkerThread>& slot) const;
  std::string ThreadName(const std::unique_ptr<platform::WorkerThread>& slot) const;
  void WatchForStalledThreads();
  void DeleteThreads();
  void ResetFields();
  void ResetTiming();
  void ResetClosedLoopFields();
  void ResetDevices();

  // --- The closed-loop tables (closed_loop_hooks.cpp).
  void ResetClosedLoopStartup();

  // A Yes/No question (session_configure.cpp).
  std::uint16_t AskYesNo(PromptId id, std::string_view text, bool& yes) override;

  // --- The controller and the track history (closed_loop_hooks.cpp).
  int RunClosedLoopController(std::int32_t now);

  // --- The simulated patient's measurements (closed_loop_hosts.cpp).
  void VisitMeanMeasurementsNewestFirst(std::size_t position, std::int32_t window_s,
                                        const std::function<bool(float)>& visitor) const;

  // --- Borrowed services.
  platform::Clock& clock_;
  platform::UserInterface& ui_;
  platform::SettingsStore& settings_;
  platform::SerialLineProvider* const lines_;
  ConfigurationDialog& dialog_;
  ProgramHelp& help_;
  DeviceMonitorFactory ownMonitors_;
  MonitorFactory* const monitorFactory_;
  ProcessServices ownServices_;
  ProcessServices& services_;

  // --- Prompt service with its stop event.
  platform::Event stopEvent_{true, false};
  platform::Event startupPollEnd_{true, false};
  std::uint32_t stallThresholdMs_ = platform::Lockstep::kDefaultStallThresholdMs;
  std::atomic<bool> outsidePopulationAccepted_{false};
  OutsidePopulationQuestion outsidePopulationQuestion_;
  CPromptService prompt_;

  // --- Session and files.
  std::atomic<std::uint32_t> systemMode_{0};
  std::atomic<std::uint32_t> requestedMode_{0};
  std::optional<std::string> trackPath_;
  std::string trackPathInUse_;
  CReplayRunner replay_{clock_, &ui_, *this};
  platform::Semaphore dataFileLock_{1, 1};
  // Tells the user why a session file or the PK report cannot be used.
  platform::UserInterfaceWarnings fileWarnings_;
  CSessionDataFile dataFile_;
  CSessionErrorLog errorLog_;
  // After the files: it goes first, once it has written what was queued.
  CSessionFileWriter fileWriter_{clock_};
  // Whether the error file and the prompt line last said that the data file fails (control
  // thread).
  bool loggedDataFileFailing_ = false;
  bool shownDataFileFailing_ = false;
  settings::SessionConfiguration configuration_;
  mutable std::mutex textMutex_;
  std::string baseFileName_;
  std::string operatorName_;
  std::atomic<std::int32_t> infusionRateUnits_{0};
  std::atomic<std::int32_t> bolusDoseUnits_{0};
  std::atomic<float> trackVersion_{-1.0f};

  // --- Devices.
  CDeviceSet devices_{clock_, ui_, lines_, *monitorFactory_, *this, model_, fileWriter_, *this};
  std::atomic<std::int32_t> measuredMean_s_{0};
  mutable std::mutex statusMutex_;
  std::array<std::int16_t, kDeviceCount> deviceCodes_{};
  std::string statusText_;
  int statusIndex_ = -1;
  std::uint8_t statusCounter_ = 0;
  std::atomic<int> alarmSound_{1};

  // --- Model and targets.
  CPkModel model_;
  std::atomic<float> target_{0.0f};
  std::atomic<float> plasma_{0.0f};
  std::atomic<float> effectSite_{0.0f};
  std::array<std::atomic<float>, kClosedLoopTableSize> closedLoopTargets_{};
  std::atomic<std::int32_t> estimationMask_{kDefaultEstimationMask};
  ClosedLoopTables tables_;
  CSampleHistory sampleHistory_;
  std::atomic<float> bisSampleTimeConstant_{0.0f};
  std::atomic<float> nibpSampleTimeConstant_{0.0f};
  std::atomic<bool> closedLoopWanted_{false};
  std::atomic<bool> bayesOn_{false};

  // --- The closed loop. The Hill-parameter lock guards the active table; the PK-report lock
  // serialises the threads that append to the model's report.
  mutable std::mutex hillMutex_;
  std::mutex pkReportMutex_;
  CSessionHillSamples hillSamples_{sampleHistory_};
  CHillParameterHistory bisHistory_;
  CHillParameterHistory nibpHistory_;
  CClosedLoopController controller_{*this};
  CBayesEstimator bayes_{*this, services_.optimiserLock};
  CClosedLoopStartup startup_{*this};
  // The model-age display (user-interface thread; the texts under textMutex_).
  int modelAgeIndex_ = 0;
  std::uint64_t estimatorCpuTime100ns_ = 0;
  std::atomic<std::uint64_t> calculationEffort_{0};
  std::string modelAgeCaption_;
  std::string modelAgeText_;

  // --- Timing.
  CSessionClock sessionClock_{clock_, *this};
  std::atomic<std::int32_t> lastProcessedSecond_{-1};
  std::atomic<std::thread::id> mainLoopThread_{};
  std::atomic<std::int32_t> nextStoreTime_{0};
  std::atomic<std::int32_t> storeInterval_{kDefaultStoreInterval};
  std::atomic<std::int16_t> timeIncrement_{kDefaultTimeIncrement};
  std::atomic<std::int32_t> pauseTime_{0};
  std::atomic<int> fast_{0};
  std::atomic<int> paused_{0};
  std::atomic<int> syringeChange_{0};
  std::atomic<int> running_{1};

  // --- Threads. The slots are replaced under threadMutex_; a thread object is destroyed (and
  // so joined) outside it.
  mutable std::mutex threadMutex_;
  std::unique_ptr<platform::WorkerThread> startThread_;
  std::unique_ptr<platform::WorkerThread> loopThread_;
  std::unique_ptr<platform::WorkerThread> toggleThread_;
  std::unique_ptr<platform::WorkerThread> syringeThread_;
  std::unique_ptr<platform::WorkerThread> estimatorThread_;
  std::unique_ptr<platform::WorkerThread> stepWatchThread_;
  std::atomic<int> closing_{0};
};
