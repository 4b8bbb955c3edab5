#include "cli/headless_session.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/bis_target_watch.h"
#include "cli/closed_loop_answers.h"
#include "cli/console_program_help.h"
#include "cli/console_prompt_answerer.h"
#include "cli/document_paced_session.h"
#include "cli/interrupt_watch.h"
#include "cli/monitor_summary.h"
#include "cli/options_configuration_dialog.h"
#include "cli/progress_bar.h"
#include "cli/pump_console.h"
#include "cli/session_losses.h"
#include "cli/session_pacer.h"
#include "cli/session_settings_store.h"
#include "cli/session_summary.h"
#include "cli/user_interface_turn.h"
#include "platform/console_user_interface.h"
#include "platform/event.h"
#include "platform/ini_settings_store.h"
#include "platform/lockstep.h"
#include "platform/posix/termios_serial_line_provider.h"
#include "platform/system_clock.h"
#include "platform/virtual_clock.h"
#include "session/peloran_doc.h"
#include "session/process_services.h"

namespace cli {

namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 3600;

// The zone offset of the local time, so that a virtual clock's dates and times are the local
// ones of the moment the run began.
std::int32_t UtcOffsetSeconds(const platform::Clock& real) {
  const std::int64_t wall = real.WallSeconds();
  const platform::LocalDateTime local = real.LocalNow();
  const platform::LocalDateTime utc = platform::VirtualClock(wall).LocalNow();
  const auto day = [](const platform::LocalDateTime& t) {
    return (t.year * 16 + t.month) * 32 + t.day;
  };
  const int dayShift = day(local) == day(utc) ? 0 : (day(local) > day(utc) ? 1 : -1);
  const std::int64_t seconds = dayShift * kSecondsPerDay + (local.hour - utc.hour) * 3600 +
                               (local.minute - utc.minute) * 60 + (local.second - utc.second);
  return static_cast<std::int32_t>(seconds);
}

OptionsConfigurationDialog::Overwrite OverwriteOf(const SessionRequest& request) {
  if (request.overwrite) {
    return OptionsConfigurationDialog::Overwrite::kReplace;
  }
  return request.yes ? OptionsConfigurationDialog::Overwrite::kRefuse
                     : OptionsConfigurationDialog::Overwrite::kAsk;
}

std::string StartFailure(int result, const OptionsConfigurationDialog& dialog,
                         bool virtualPatient) {
  if (!dialog.Refusal().empty()) {
    return "the session did not start: " + dialog.Refusal();
  }
  switch (result) {
    case CPeloranDoc::kDeclined:
      return "the session did not start: the terms of usage or a warning were not accepted";
    case CPeloranDoc::kAborted:
      return "the session start was aborted";
    case CPeloranDoc::kOutsidePopulation:
      return "the session did not start: the patient lies outside the population the parameter "
             "set was fitted on (see the message above); --outside-population goes on";
    case CPeloranDoc::kUnusable:
      return virtualPatient ? "the session did not start: the virtual patient cannot be used"
                            : "the session did not start: a monitor cannot be used (see the "
                              "message above)";
    case CPeloranDoc::kFilesUnwritable:
      return "the session did not start: a session file cannot be written (see the message "
             "above)";
    default:
      return "the session did not start (result " + std::to_string(result) +
             "): the model or a device refused the configuration";
  }
}

// Everything the document borrows, built in the order it needs them and destroyed after it.
struct SessionParts {
  explicit SessionParts(const SessionRequest& request, CommandContext& context)
      : chatter(request.quiet ? quietSink : context.err),
        virtualClock(realClock.WallSeconds(), realClock.TickCountMs(), UtcOffsetSeconds(realClock)),
        pacer(request.virtualTime ? static_cast<platform::Clock&>(virtualClock) : realClock,
              Plan(request), [this] { wake.Set(); }),
        ui(request.yes ? platform::ConsoleAnswerPolicy::kAcceptAll
                       : platform::ConsoleAnswerPolicy::kAsk,
           context.err, std::cin),
        userStore(request.settingsPath),
        store(userStore, request.saveSettings),
        dialog(request.configuration, request.kineticFile, OverwriteOf(request), ui),
        help(chatter) {
    ui.SetQuiet(request.quiet);
    if (request.runMode == system_mode::kReal) {
      lines = std::make_unique<platform::TermiosSerialLineProvider>(&store);
      pump.emplace(request, chatter);
    }
    if (request.closedLoop) {
      answers.emplace(*request.closedLoop);
      bisWatch.emplace(request.configuration.bisTargetPercent);
    }
  }

  static SessionPacer::Plan Plan(const SessionRequest& request) {
    SessionPacer::Plan plan{request.durationSeconds, request.schedule, request.fast, {}};
    if (request.closedLoop) {
      plan.actionSeconds = request.closedLoop->ActionSeconds();
    }
    return plan;
  }

  // What a session says as it goes (texts, answers, status changes): nowhere with --quiet.
  std::ostream quietSink{nullptr};
  std::ostream& chatter;
  platform::Event wake{false, false};
  std::atomic<bool> promptChanged{false};
  platform::SystemClock realClock;
  platform::VirtualClock virtualClock;
  SessionPacer pacer;
  platform::ConsoleUserInterface ui;
  platform::IniSettingsStore userStore;
  SessionSettingsStore store;
  std::unique_ptr<platform::SerialLineProvider> lines;
  OptionsConfigurationDialog dialog;
  ConsoleProgramHelp help;
  ProcessServices services;
  std::optional<ClosedLoopAnswers> answers;
  std::optional<BisTargetWatch> bisWatch;
  std::optional<PumpConsole> pump;  // Real sessions
};

class SessionDriver {
 public:
  SessionDriver(const SessionRequest& request, CommandContext& context, SessionParts& parts,
                CPeloranDoc& doc, bool commandRun)
      : commandRun_(commandRun),
        request_(request),
        context_(context),
        parts_(parts),
        doc_(doc),
        paced_(doc),
        answerer_(
            doc.GetPromptService(), parts.ui, parts.chatter, CPeloranDoc::kWelcomeText,
            [this] { SetManualInfusion(); }, parts.answers ? &*parts.answers : nullptr,
            parts.pump ? &parts.pump->Answers() : nullptr, &parts.pacer),
        progress_(context.err, request.progress || isatty(STDERR_FILENO) != 0, request.progress) {}
  ~SessionDriver() { parts_.pacer.Detach(); }

  SessionDriver(const SessionDriver&) = delete;
  SessionDriver& operator=(const SessionDriver&) = delete;

  int Run(InterruptWatch& interrupts);

 private:
  enum class Ending { kRunOver, kStartFailed, kLoopEnded, kInterrupted, kUnanswered };

  void SetManualInfusion();
  void OnViewCode(int code);
  bool QuestionStands();
  void ActAtHeldSecond();
  void ChangeBisTargetAt(std::int32_t second);
  bool SwitchOnPending();
  bool CurvesReady();
  void ReportSwitchOn(std::int32_t second);
  Ending RunUserInterface(std::uint32_t begin, InterruptWatch& interrupts);
  std::optional<Ending> CheckSession();
  void Tick(std::uint32_t begin, std::uint32_t& nextTimer);
  SessionSummary Summarise() const;
  std::optional<ClosedLoopSummary> SummariseClosedLoop() const;
  SessionLosses CollectLosses();
  std::optional<std::string> ClosedLoopNeverOn() const;

  const bool commandRun_;
  const SessionRequest& request_;
  CommandContext& context_;
  SessionParts& parts_;
  CPeloranDoc& doc_;
  DocumentPacedSession paced_;
  ConsolePromptAnswerer answerer_;
  ProgressBar progress_;
  // The action second being dealt with, and whether its closed-loop switch-on still runs.
  std::optional<std::int32_t> acting_;
  bool awaitingSwitchOn_ = false;
  bool switchingOn_ = false;
  bool switchOnReached_ = false;
  bool closedLoopWentOn_ = false;
  std::uint32_t finalMode_ = 0;  // the state word when the run ended, before the close
};

// What the anaesthetist enters in the view before pressing Start in bolus/infusion mode.
void SessionDriver::SetManualInfusion() {
  if (request_.manualRateMlH) {
    doc_.GetPump().SetManualRate(static_cast<float>(*request_.manualRateMlH));
  }
  if (request_.bolusMl) {
    doc_.GetPump().SetBolusToGo(static_cast<float>(*request_.bolusMl));
  }
}

// Called on the thread that posts the code: new monitor values come from the control loop.
void SessionDriver::OnViewCode(int code) {
  if (parts_.pump) {
    parts_.pump->OnViewCode(code, doc_);
  }
  if (code == CPromptService::kPromptViewCode) {
    parts_.promptChanged.store(true);
    // Only a question needs the user-interface thread now. A text without buttons is printed
    // from the prompt service's journal on the thread's next turn, in order and before
    // anything the thread prints itself; a quiet run prints it nowhere. (The closed loop
    // places one a second; each wake-up is a hand-off between threads in virtual time.)
    if (QuestionStands()) {
      parts_.wake.Set();
    }
  } else if (code == CPeloranDoc::kViewMonitorValues && parts_.bisWatch) {
    if (const CEegMonitor* eeg = doc_.GetEegMonitor()) {
      parts_.bisWatch->OnValue(doc_.GetRelativeTime(), eeg->GetBIS());
    }
  }
}

bool SessionDriver::QuestionStands() {
  CPromptService& prompts = doc_.GetPromptService();
  return prompts.GetButton1Code() >= prompt_button::kFirstCaption ||
         prompts.GetButton2Code() >= prompt_button::kFirstCaption;
}

// The loop waits before the held second until the set-up steps of that second are done and,
// on a virtual clock, until closed loop, if it is to go on then, has been switched on (its
// questions answered). On the wall clock the seconds run on whatever the loop does, and a held
// loop serves neither the pump nor the monitors: it goes on at once, and the switch-on follows
// on the turns of this thread, as soon as the curves allow it.
void SessionDriver::ActAtHeldSecond() {
  if (!request_.closedLoop) {
    return;
  }
  const std::optional<std::int32_t> held = parts_.pacer.HeldSecond();
  const ClosedLoopRequest& cl = *request_.closedLoop;
  if (held && acting_ != held) {
    acting_ = held;
    for (const std::int32_t step : cl.inductionSteps) {
      if (step == *held) {
        doc_.StepInduction();
      }
    }
    ChangeBisTargetAt(*held);
    if (cl.switchOnSecond == held) {
      awaitingSwitchOn_ = true;
    }
  }
  const bool switchOnPending = SwitchOnPending();
  if (held && (!switchOnPending || parts_.pacer.GetLockstep() == nullptr)) {
    parts_.pacer.Release();
  }
}

// Whether the switch-on asked for is still to come: waiting for the curves, or its questions
// being answered.
bool SessionDriver::SwitchOnPending() {
  if (awaitingSwitchOn_ && !CurvesReady()) {
    return true;
  }
  if (awaitingSwitchOn_) {
    awaitingSwitchOn_ = false;
    doc_.RequestClosedLoopToggle(true);
    switchingOn_ = true;
  }
  if (!switchingOn_) {
    return false;
  }
  if ((doc_.GetSystemMode() & system_mode::kClosedLoopTogglePending) != 0) {
    return true;
  }
  switchingOn_ = false;
  // On a virtual clock the session time stood at the switch-on second meanwhile; on the wall
  // clock closed loop acts from the controller's step of that second on, or of a later one.
  const std::int32_t asked = *request_.closedLoop->switchOnSecond;
  ReportSwitchOn(parts_.pacer.GetLockstep() != nullptr ? asked
                                                       : std::max(asked, doc_.GetRelativeTime()));
  return false;
}

// As the anaesthetist waits for the Hill curves before switching closed loop on, so does the
// switch-on: while the default method calculates them, and with the Bayes method until the
// estimator has adopted its first curve.
bool SessionDriver::CurvesReady() {
  const std::uint32_t phase = doc_.GetSystemMode() & system_mode::kInductionPhase;
  if (phase == system_mode::kInductionCalculating) {
    return false;
  }
  if (doc_.GetClosedLoopTables().bayesSwitch == 0 || doc_.GetClosedLoopVariableMask() != 0) {
    return true;
  }
  // On a virtual clock, once the estimator has gone through the samples it holds and waits for
  // new ones, no curve can come while time stands: then there is nothing more to wait for. On
  // the wall clock new samples keep coming and the first curve with them.
  return parts_.pacer.GetLockstep() != nullptr && doc_.IsBayesWaitingForSamples();
}

// The anaesthetist types the new BIS target of the scenario into the view.
void SessionDriver::ChangeBisTargetAt(std::int32_t second) {
  for (const ScenarioEvent& event : request_.closedLoop->scenario) {
    if (event.kind == ScenarioEventKind::kBisTarget && event.second == second) {
      doc_.SetClosedLoopTarget(closed_loop::kBis, static_cast<float>(event.value));
      parts_.chatter << "peloran-cli " << request_.command << ": BIS target " << event.value
                     << " at second " << second << "\n";
    }
  }
}

void SessionDriver::ReportSwitchOn(std::int32_t second) {
  const std::string name = "peloran-cli " + request_.command + ": ";
  switchOnReached_ = true;
  if ((doc_.GetSystemMode() & system_mode::kClosedLoopOn) != 0) {
    closedLoopWentOn_ = true;
    parts_.chatter << name << "closed loop on at second " << second << "\n";
  } else {
    context_.err << name << "closed loop could not be switched on at second " << second
                 << " (no variable has a usable Hill curve yet)\n";
  }
}

int SessionDriver::Run(InterruptWatch& interrupts) {
  // The user-interface thread takes part in virtual time: it acts at the very instants the
  // session asks it to, and time waits for it.
  const platform::LockstepParticipation participation(parts_.pacer.GetLockstep(), "user interface");
  parts_.pacer.Attach(paced_);
  answerer_.AcknowledgeTermsInOneLine(request_.yes);
  parts_.ui.SetViewCodeHandler([this](int code) { OnViewCode(code); });
  parts_.dialog.SetModel(&doc_.GetModel());
  if (request_.closedLoop && request_.runMode == system_mode::kSimulation) {
    doc_.SetVirtualPatientOption(request_.closedLoop->virtualPatient);
    doc_.SetScenarioEvents(request_.closedLoop->scenario);
  }
  if (request_.closedLoop) {
    doc_.SetMeasuredValueMean(request_.closedLoop->measuredMean_s);
  }
  doc_.SetFast(request_.fast);
  doc_.StartSession(request_.runMode);
  const std::uint32_t begin = parts_.realClock.TickCountMs();
  const Ending ending = RunUserInterface(begin, interrupts);
  finalMode_ = doc_.GetSystemMode();
  doc_.StopSession();
  answerer_.PrintPlacedInformation();  // the texts of the session's last moments
  progress_.Show(platform::TickElapsedMs(begin, parts_.realClock.TickCountMs()),
                 parts_.pacer.LastSecond(), request_.durationSeconds);
  progress_.Finish();
  parts_.ui.SetViewCodeHandler({});
  const std::string name = "peloran-cli " + request_.command + ": ";
  switch (ending) {
    case Ending::kStartFailed:
      context_.err << name
                   << StartFailure(doc_.GetSessionStartResult().value_or(0), parts_.dialog,
                                   request_.closedLoop.has_value() &&
                                       request_.runMode == system_mode::kSimulation)
                   << "\n";
      return kExitFailed;
    case Ending::kLoopEnded:
      context_.err << name << "the control cycle ended on its own at second "
                   << doc_.GetRelativeTime() << "\n";
      break;
    case Ending::kInterrupted:
      context_.err << name << "interrupted at second " << parts_.pacer.LastSecond() << "\n";
      break;
    case Ending::kUnanswered:
      context_.err << name << "stopped at second " << parts_.pacer.LastSecond() << ": "
                   << answerer_.GiveUpReason() << "\n";
      break;
    case Ending::kRunOver:
      break;
  }
  SessionSummary summary = Summarise();
  const SessionLosses losses = CollectLosses();
  summary.errorLinesNotWritten =
      static_cast<std::int64_t>(losses.unwrittenErrorLines.size()) + losses.errorLinesLost;
  context_.out << FormatSummary(summary) << std::flush;
  const bool lost = ReportLosses(losses, name, context_.err);
  return ending == Ending::kRunOver && !lost ? kExitOk : kExitFailed;
}

SessionLosses SessionDriver::CollectLosses() {
  SessionLosses losses;
  losses.dataLinesLost = doc_.GetDataLinesLost();
  losses.monitorLinesLost = MonitorFileLinesLost(doc_);
  losses.unwrittenErrorLines = doc_.TakeUnwrittenErrorLines();
  losses.errorLinesLost = doc_.GetErrorLinesLost();
  if (parts_.store.SaveFailed()) {
    losses.unsavedSettingsFile =
        request_.settingsPath.empty() ? "the settings file" : request_.settingsPath;
  }
  losses.filesLeftOpen = doc_.IsFileWriteStuck();
  if (commandRun_) {
    losses.closedLoopNeverOn = ClosedLoopNeverOn();
  }
  return losses;
}

std::optional<std::string> SessionDriver::ClosedLoopNeverOn() const {
  if (!request_.closedLoop || !request_.closedLoop->switchOnSecond || closedLoopWentOn_) {
    return std::nullopt;
  }
  const std::string second = std::to_string(*request_.closedLoop->switchOnSecond);
  if (awaitingSwitchOn_) {
    return "the run ended while closed loop, asked for at second " + second +
           ", waited for a usable Hill curve";
  }
  if (!switchOnReached_) {
    return "the run ended before second " + second + ", where --closed-loop-on asked for it";
  }
  return "at second " + second + " no variable had a usable Hill curve";
}

SessionDriver::Ending SessionDriver::RunUserInterface(std::uint32_t begin,
                                                      InterruptWatch& interrupts) {
  std::uint32_t nextTimer = begin + user_interface_turn::kSessionTimerMs;
  const std::uint32_t turnMs = user_interface_turn::TurnMs(parts_.pacer);
  while (true) {
    parts_.wake.Wait(turnMs);
    if (parts_.promptChanged.exchange(false) &&
        answerer_.OnPromptChanged() == ConsolePromptAnswerer::Outcome::kGaveUp) {
      return Ending::kUnanswered;
    }
    answerer_.OnTurn();
    if (parts_.pump) {
      parts_.pump->OnTurn(doc_);
    }
    ActAtHeldSecond();
    if (const std::optional<Ending> ending = CheckSession()) {
      return *ending;
    }
    if (interrupts.Interrupted()) {
      return Ending::kInterrupted;
    }
    Tick(begin, nextTimer);
  }
}

std::optional<SessionDriver::Ending> SessionDriver::CheckSession() {
  if (parts_.pacer.StopDue()) {
    return Ending::kRunOver;
  }
  const std::optional<int> started = doc_.GetSessionStartResult();
  if (!started) {
    return std::nullopt;
  }
  if (*started != CPeloranDoc::kStarted) {
    return Ending::kStartFailed;
  }
  // Once the start has ended, the loop slot holds the loop of the run mode.
  return doc_.GetLoopResult() ? std::optional(Ending::kLoopEnded) : std::nullopt;
}

// The window program's 250 ms timer refreshes the views; here it also redraws the progress.
void SessionDriver::Tick(std::uint32_t begin, std::uint32_t& nextTimer) {
  const std::uint32_t now = parts_.realClock.TickCountMs();
  if (!platform::TickReached(now, nextTimer)) {
    return;
  }
  nextTimer = now + user_interface_turn::kSessionTimerMs;
  doc_.OnSessionTimer();
  progress_.Show(platform::TickElapsedMs(begin, now), parts_.pacer.LastSecond(),
                 request_.durationSeconds);
}

SessionSummary SessionDriver::Summarise() const {
  SessionSummary summary;
  const CPkModel& model = doc_.GetModel();
  summary.mode = request_.runMode == system_mode::kReal ? "Real" : "Simulation";
  summary.sessionSeconds = parts_.pacer.LastSecond();
  summary.plasmaConcentration = doc_.GetPlasmaConcentration();
  summary.effectConcentration = doc_.GetEffectConcentration();
  summary.concentrationUnit = std::string(model.concentrationUnit) + "/ml";
  summary.volumeMl = doc_.GetPump().GetTotalVolume();
  summary.amount = summary.volumeMl * model.infusateConcentration;
  summary.amountUnit = model.amountUnit;
  summary.basePath = doc_.GetBaseFileName();
  summary.dataLines.written = !summary.basePath.empty();
  summary.dataLines.lines = static_cast<std::size_t>(doc_.GetDataLinesWritten());
  summary.dataLines.lost = static_cast<std::size_t>(doc_.GetDataLinesLost());
  summary.closedLoop = SummariseClosedLoop();
  summary.decrement = SummariseDecrement(model, doc_.GetPump().GetPkState(), request_.decrementTo);
  summary.lateControlSteps = doc_.GetLateControlSteps();
  summary.longestLateSeconds = doc_.GetLongestLateSeconds();
  if (parts_.pump) {
    summary.pump = parts_.pump->Summarise(doc_);
  }
  if (request_.runMode == system_mode::kReal) {
    summary.monitors = SummariseMonitors(doc_, request_.configuration.devices);
  }
  return summary;
}

std::optional<ClosedLoopSummary> SessionDriver::SummariseClosedLoop() const {
  if (!parts_.bisWatch) {
    return std::nullopt;
  }
  ClosedLoopSummary summary;
  summary.bisTarget = parts_.bisWatch->Target();
  // The target the scenario set last, when it changed the target within the run.
  for (const ScenarioEvent& event : request_.closedLoop->scenario) {
    if (event.kind == ScenarioEventKind::kBisTarget && event.second <= parts_.pacer.LastSecond()) {
      summary.bisTarget = event.value;
    }
  }
  summary.finalBis = parts_.bisWatch->LastBis();
  summary.firstWithinBandSecond = parts_.bisWatch->FirstWithinBand();
  summary.closedLoopOn = (finalMode_ & system_mode::kClosedLoopOn) != 0;
  const CPkModel& model = doc_.GetModel();
  summary.amountUnit = model.amountUnit;
  summary.scored = request_.scoreClosedLoop;
  if (summary.scored) {
    summary.score = ScoreClosedLoop(doc_.GetBaseFileName() + ".plr",
                                    request_.configuration.weightKg, model.infusateConcentration);
  }
  return summary;
}

}  // namespace

HeadlessSession::HeadlessSession(const SessionRequest& request, CommandContext& context)
    : request_(request), context_(context) {}

int HeadlessSession::Run() {
  InterruptWatch interrupts;
  SessionParts parts(request_, context_);
  CPeloranDoc doc(parts.pacer, parts.ui, parts.store, parts.lines.get(), parts.dialog, parts.help,
                  nullptr, &parts.services);
  doc.SetEegRecordingFile(request_.eegRecordingFile);
  doc.SetOutsidePopulationAccepted(request_.outsidePopulation);
  SessionDriver driver(request_, context_, parts, doc, commandRun_);
  const int status = driver.Run(interrupts);
  LeaveIfFilesHang(doc, status);
  return status;
}

// A write that never returns (a stalled disk) would hold the file it writes, and with it the
// document's close, for ever: the run ends here with what it has said, and the system closes
// the files.
void HeadlessSession::LeaveIfFilesHang(const CPeloranDoc& doc, int status) {
  if (!commandRun_ || !doc.IsFileWriteStuck()) {
    return;
  }
  context_.out.flush();
  context_.err.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace cli
