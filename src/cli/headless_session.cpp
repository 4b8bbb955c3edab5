#include "cli/headless_session.h"

#include <unistd.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/console_program_help.h"
#include "cli/console_prompt_answerer.h"
#include "cli/document_paced_session.h"
#include "cli/interrupt_watch.h"
#include "cli/options_configuration_dialog.h"
#include "cli/progress_bar.h"
#include "cli/session_pacer.h"
#include "cli/session_settings_store.h"
#include "cli/session_summary.h"
#include "platform/console_user_interface.h"
#include "platform/event.h"
#include "platform/ini_settings_store.h"
#include "platform/posix/termios_serial_line_provider.h"
#include "platform/system_clock.h"
#include "platform/virtual_clock.h"
#include "session/peloran_doc.h"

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

std::string StartFailure(int result, const OptionsConfigurationDialog& dialog) {
  if (!dialog.Refusal().empty()) {
    return "the session did not start: " + dialog.Refusal();
  }
  switch (result) {
    case CPeloranDoc::kDeclined:
      return "the session did not start: the terms of usage or a warning were not accepted";
    case CPeloranDoc::kAborted:
      return "the session start was aborted";
    default:
      return "the session did not start (result " + std::to_string(result) +
             "): the model or a device refused the configuration";
  }
}

// Everything the document borrows, built in the order it needs them and destroyed after it.
struct SessionParts {
  explicit SessionParts(const SessionRequest& request, CommandContext& context)
      : virtualClock(realClock.WallSeconds(), realClock.TickCountMs(), UtcOffsetSeconds(realClock)),
        pacer(realClock, request.virtualTime ? &virtualClock : nullptr, Plan(request),
              [this] { wake.Set(); }),
        ui(request.yes ? platform::ConsoleAnswerPolicy::kAcceptAll
                       : platform::ConsoleAnswerPolicy::kAsk,
           context.err, std::cin),
        userStore(request.settingsPath),
        store(userStore, request.saveSettings),
        dialog(request.configuration, request.kineticFile, OverwriteOf(request), ui),
        help(context.err) {
    if (request.runMode == system_mode::kReal) {
      lines = std::make_unique<platform::TermiosSerialLineProvider>(&store);
    }
  }

  static SessionPacer::Plan Plan(const SessionRequest& request) {
    return {request.durationSeconds, request.schedule, request.fast};
  }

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
};

class SessionDriver {
 public:
  SessionDriver(const SessionRequest& request, CommandContext& context, SessionParts& parts,
                CPeloranDoc& doc)
      : request_(request),
        context_(context),
        parts_(parts),
        doc_(doc),
        paced_(doc),
        answerer_(doc.GetPromptService(), parts.ui, context.err, CPeloranDoc::kWelcomeText,
                  [this] { SetManualInfusion(); }),
        progress_(context.err, request.progress || isatty(STDERR_FILENO) != 0, request.progress) {}

  int Run(InterruptWatch& interrupts);

 private:
  enum class Ending { kRunOver, kStartFailed, kLoopEnded, kInterrupted };

  void SetManualInfusion();
  Ending RunUserInterface(std::uint32_t begin, InterruptWatch& interrupts);
  std::optional<Ending> CheckSession();
  void Tick(std::uint32_t begin, std::uint32_t& nextTimer);
  SessionSummary Summarise() const;

  const SessionRequest& request_;
  CommandContext& context_;
  SessionParts& parts_;
  CPeloranDoc& doc_;
  DocumentPacedSession paced_;
  ConsolePromptAnswerer answerer_;
  ProgressBar progress_;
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

int SessionDriver::Run(InterruptWatch& interrupts) {
  parts_.pacer.Attach(paced_);
  parts_.ui.SetViewCodeHandler([this](int code) {
    if (code == CPromptService::kPromptViewCode) {
      parts_.promptChanged.store(true);
      parts_.wake.Set();
    }
  });
  parts_.dialog.SetModel(&doc_.GetModel());
  doc_.SetFast(request_.fast);
  doc_.StartSession(request_.runMode);
  const std::uint32_t begin = parts_.realClock.TickCountMs();
  const Ending ending = RunUserInterface(begin, interrupts);
  doc_.StopSession();
  progress_.Show(platform::TickElapsedMs(begin, parts_.realClock.TickCountMs()),
                 parts_.pacer.LastSecond(), request_.durationSeconds);
  progress_.Finish();
  parts_.ui.SetViewCodeHandler({});
  const std::string name = "peloran-cli " + request_.command + ": ";
  switch (ending) {
    case Ending::kStartFailed:
      context_.err << name << StartFailure(doc_.GetSessionStartResult().value_or(0), parts_.dialog)
                   << "\n";
      return kExitFailed;
    case Ending::kLoopEnded:
      context_.err << name << "the control cycle ended on its own at second "
                   << doc_.GetRelativeTime() << "\n";
      break;
    case Ending::kInterrupted:
      context_.err << name << "interrupted at second " << parts_.pacer.LastSecond() << "\n";
      break;
    case Ending::kRunOver:
      break;
  }
  context_.out << FormatSummary(Summarise()) << std::flush;
  return ending == Ending::kRunOver ? kExitOk : kExitFailed;
}

SessionDriver::Ending SessionDriver::RunUserInterface(std::uint32_t begin,
                                                      InterruptWatch& interrupts) {
  std::uint32_t nextTimer = begin + HeadlessSession::kSessionTimerMs;
  while (true) {
    parts_.wake.Wait(HeadlessSession::kTurnMs);
    if (parts_.promptChanged.exchange(false)) {
      answerer_.OnPromptChanged();
    }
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
  nextTimer = now + HeadlessSession::kSessionTimerMs;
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
  summary.dataLines = CountDataLines(summary.basePath + ".plr");
  return summary;
}

}  // namespace

HeadlessSession::HeadlessSession(const SessionRequest& request, CommandContext& context)
    : request_(request), context_(context) {}

int HeadlessSession::Run() {
  InterruptWatch interrupts;
  SessionParts parts(request_, context_);
  CPeloranDoc doc(parts.pacer, parts.ui, parts.store, parts.lines.get(), parts.dialog, parts.help);
  SessionDriver driver(request_, context_, parts, doc);
  return driver.Run(interrupts);
}

}  // namespace cli
