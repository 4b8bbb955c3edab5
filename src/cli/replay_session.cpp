#include "cli/replay_session.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/console_program_help.h"
#include "cli/console_prompt_answerer.h"
#include "cli/damaged_lines.h"
#include "cli/interrupt_watch.h"
#include "cli/options_configuration_dialog.h"
#include "cli/recording_read_lock.h"
#include "cli/replay_pacer.h"
#include "cli/replay_user_interface.h"
#include "cli/session_outputs.h"
#include "cli/session_settings_store.h"
#include "cli/session_summary.h"
#include "cli/user_interface_turn.h"
#include "pk/pk_model.h"
#include "platform/console_user_interface.h"
#include "platform/event.h"
#include "platform/ini_settings_store.h"
#include "platform/lockstep.h"
#include "platform/memory_settings_store.h"
#include "platform/system_clock.h"
#include "platform/virtual_clock.h"
#include "session/peloran_doc.h"
#include "session/replay/track_file_reader.h"
#include "session/replay/track_header.h"

namespace cli {

namespace {

bool IsCalculation(const ReplayRequest& request) {
  return request.runMode == system_mode::kCalculation;
}

platform::ConsoleAnswerPolicy PolicyOf(const ReplayRequest& request) {
  // A Track session asks nothing: its only messages are the file's problems and its end.
  return !IsCalculation(request) || request.session.yes ? platform::ConsoleAnswerPolicy::kAcceptAll
                                                        : platform::ConsoleAnswerPolicy::kAsk;
}

OptionsConfigurationDialog::Overwrite OverwriteOf(const SessionRequest& session) {
  if (session.overwrite) {
    return OptionsConfigurationDialog::Overwrite::kReplace;
  }
  return session.yes ? OptionsConfigurationDialog::Overwrite::kRefuse
                     : OptionsConfigurationDialog::Overwrite::kAsk;
}

// Everything the document borrows, built in the order it needs them and destroyed after it.
// A Track session reads no settings; a Calculation session reads the user's and writes them
// only when asked to.
struct ReplayParts {
  ReplayParts(const ReplayRequest& request, CommandContext& context)
      : chatter(request.quiet ? quietSink : context.err),
        virtualClock(realClock.WallSeconds(), realClock.TickCountMs()),
        pacer(request.virtualTime ? static_cast<platform::Clock&>(virtualClock) : realClock,
              [this] { wake.Set(); }),
        ui(PolicyOf(request), context.err, std::cin),
        replayUi(ui),
        dialog(request.session.configuration, request.session.kineticFile,
               OverwriteOf(request.session), ui),
        help(chatter) {
    ui.SetQuiet(request.quiet);
    if (IsCalculation(request)) {
      userStore = std::make_unique<platform::IniSettingsStore>(request.session.settingsPath);
      store = std::make_unique<SessionSettingsStore>(*userStore, request.session.saveSettings);
    } else {
      store = std::make_unique<platform::MemorySettingsStore>();
    }
  }

  // What a replay says as it goes (texts, answers): nowhere with --quiet.
  std::ostream quietSink{nullptr};
  std::ostream& chatter;
  platform::Event wake{false, false};
  platform::SystemClock realClock;
  platform::VirtualClock virtualClock;
  ReplayPacer pacer;
  platform::ConsoleUserInterface ui;
  ReplayUserInterface replayUi;  // what the document shows through
  std::unique_ptr<platform::SettingsStore> userStore;
  std::unique_ptr<platform::SettingsStore> store;
  OptionsConfigurationDialog dialog;
  ConsoleProgramHelp help;
};

struct StatusText {
  std::int32_t second;
  std::string text;
};

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Hex(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", word);
  return text;
}

class ReplayDriver {
 public:
  ReplayDriver(const ReplayRequest& request, CommandContext& context, ReplayParts& parts,
               CPeloranDoc& doc)
      : request_(request),
        context_(context),
        parts_(parts),
        doc_(doc),
        answerer_(doc.GetPromptService(), parts.ui, parts.chatter, CPeloranDoc::kWelcomeText, {}) {
    answerer_.LeaveStatusTextsOut(true);
  }
  // The document outlives this driver; its sleeps must not ask a driver that is gone.
  ~ReplayDriver() { parts_.pacer.SetStopTest({}); }

  ReplayDriver(const ReplayDriver&) = delete;
  ReplayDriver& operator=(const ReplayDriver&) = delete;

  int Run(InterruptWatch& interrupts);

 private:
  enum class Ending { kReplayed, kStartFailed, kLoopEnded, kInterrupted };

  void OnViewCode(int code);
  Ending RunUserInterface(InterruptWatch& interrupts);
  std::optional<Ending> CheckSession();
  bool ReplayOver();
  void PrintStatusTexts();
  void AppendReportNotes();
  void Tick(std::uint32_t& nextTimer);
  std::string FinalState();

  const ReplayRequest& request_;
  CommandContext& context_;
  ReplayParts& parts_;
  CPeloranDoc& doc_;
  ConsolePromptAnswerer answerer_;
  std::atomic<bool> promptChanged_{false};
  std::mutex statusMutex_;
  std::vector<StatusText> statusTexts_;
  std::uint64_t lastPlaced_ = 0;  // the last placed prompt looked at; under statusMutex_
  std::atomic<bool> resumed_{false};
  // The session second at which the file had been replayed (a session thread's).
  std::atomic<std::int64_t> endSecond_{kNoEnd};
  static constexpr std::int64_t kNoEnd = INT64_MIN;
};

// Runs on the thread that placed the prompt. A text without buttons in the prompt area is a
// status text of the replay: it is taken from the prompt service's journal with the second it
// was placed at, so that no text is lost to the next one placed before this runs; anything
// else is the answerer's.
void ReplayDriver::OnViewCode(int code) {
  if (code == CPeloranDoc::kViewTargetModeChanged) {
    parts_.wake.Set();  // the session start's last step: the replay can be resumed
  }
  if (code != CPromptService::kPromptViewCode) {
    return;
  }
  bool forTheAnswerer = false;
  {
    std::lock_guard lock(statusMutex_);
    std::uint64_t missed = 0;
    for (const PlacedPrompt& placed : doc_.GetPromptService().PlacedSince(lastPlaced_, missed)) {
      lastPlaced_ = placed.number;
      if (placed.inPromptArea && !placed.text.empty() &&
          placed.button1Code < prompt_button::kFirstCaption &&
          placed.button2Code < prompt_button::kFirstCaption) {
        statusTexts_.push_back({placed.second, placed.text});
      } else {
        forTheAnswerer = true;
      }
    }
  }
  if (forTheAnswerer) {
    promptChanged_.store(true);
  }
  parts_.wake.Set();
}

int ReplayDriver::Run(InterruptWatch& interrupts) {
  // The user-interface thread takes part in virtual time, as in a simulated session: it resumes
  // the replay and reads its texts at the very instants they come.
  const platform::LockstepParticipation participation(parts_.pacer.GetLockstep(), "user interface");
  parts_.ui.SetViewCodeHandler([this](int code) { OnViewCode(code); });
  parts_.dialog.SetModel(&doc_.GetModel());
  parts_.pacer.SetStopTest([this] { return ReplayOver(); });
  doc_.SetFillGaps(request_.fillGaps);
  doc_.StartSession(request_.runMode, request_.trackPath);
  const Ending ending = RunUserInterface(interrupts);
  // The loop thread may be held in its sleep: let it go once the session is closing.
  doc_.StopSession([this] { parts_.pacer.Release(); });
  parts_.ui.SetViewCodeHandler({});
  AppendReportNotes();
  PrintStatusTexts();
  const std::string name = "peloran-cli " + request_.command + ": ";
  switch (ending) {
    case Ending::kStartFailed:
      context_.err << name << "the replay did not start (result "
                   << doc_.GetSessionStartResult().value_or(0) << ")";
      if (!parts_.dialog.Refusal().empty()) {
        context_.err << ": " << parts_.dialog.Refusal();
      }
      context_.err << "\n";
      return kExitFailed;
    case Ending::kLoopEnded:
      context_.err << name << "the replay loop ended on its own at second "
                   << doc_.GetRelativeTime() << "\n";
      break;
    case Ending::kInterrupted:
      context_.err << name << "interrupted at second " << doc_.GetRelativeTime() << "\n";
      break;
    case Ending::kReplayed:
      break;
  }
  context_.out << FinalState() << std::flush;
  return ending == Ending::kReplayed ? kExitOk : kExitFailed;
}

ReplayDriver::Ending ReplayDriver::RunUserInterface(InterruptWatch& interrupts) {
  std::uint32_t nextTimer = parts_.realClock.TickCountMs() + user_interface_turn::kSessionTimerMs;
  const std::uint32_t turnMs = user_interface_turn::TurnMs(parts_.pacer);
  while (true) {
    parts_.wake.Wait(turnMs);
    if (promptChanged_.exchange(false)) {
      answerer_.OnPromptChanged();
    }
    PrintStatusTexts();
    if (const std::optional<Ending> ending = CheckSession()) {
      return *ending;
    }
    if (interrupts.Interrupted()) {
      return Ending::kInterrupted;
    }
    Tick(nextTimer);
  }
}

std::optional<ReplayDriver::Ending> ReplayDriver::CheckSession() {
  const std::optional<int> started = doc_.GetSessionStartResult();
  if (!started) {
    return std::nullopt;
  }
  if (*started != CPeloranDoc::kStarted) {
    return Ending::kStartFailed;
  }
  if (!resumed_.load()) {
    // F9: a replay starts paused.
    doc_.SetFast(request_.fast);
    doc_.TogglePause();
    resumed_.store(true);
  }
  if (doc_.GetLoopResult()) {
    return Ending::kLoopEnded;
  }
  return parts_.pacer.StopDue() ? std::optional(Ending::kReplayed) : std::nullopt;
}

// A Track replay is over with its last record. A Calculation session stores its data lines on
// its own schedule: it runs on until the store after the last record is behind it. Called by
// the session's threads as they sleep.
bool ReplayDriver::ReplayOver() {
  if (!resumed_.load() || doc_.IsTrackActive()) {
    return false;
  }
  if (!IsCalculation(request_)) {
    return true;
  }
  const std::int64_t now = doc_.GetRelativeTime();
  std::int64_t end = kNoEnd;
  if (endSecond_.compare_exchange_strong(end, now)) {
    end = now;
  }
  return now > end + doc_.GetStoreInterval() + 1;
}

// Every session thread has ended, so nothing else writes the report now.
void ReplayDriver::AppendReportNotes() {
  if (!IsCalculation(request_) || doc_.GetSessionStartResult() != CPeloranDoc::kStarted) {
    return;
  }
  for (const std::string& note : request_.reportNotes) {
    doc_.GetModel().WriteLine(note);
  }
}

void ReplayDriver::PrintStatusTexts() {
  std::vector<StatusText> texts;
  {
    std::lock_guard lock(statusMutex_);
    texts.swap(statusTexts_);
  }
  if (request_.quiet) {
    return;
  }
  for (StatusText& status : texts) {
    while (!status.text.empty() && (status.text.back() == '\n' || status.text.back() == '\r')) {
      status.text.pop_back();
    }
    context_.out << status.second << "\t" << status.text << "\n";
  }
  context_.out << std::flush;
}

void ReplayDriver::Tick(std::uint32_t& nextTimer) {
  const std::uint32_t now = parts_.realClock.TickCountMs();
  if (!platform::TickReached(now, nextTimer)) {
    return;
  }
  nextTimer = now + user_interface_turn::kSessionTimerMs;
  doc_.OnSessionTimer();
}

std::string ReplayDriver::FinalState() {
  const SessionLineValues v = doc_.GetReplayedValues();
  const CPkModel& model = doc_.GetModel();
  const std::string unit = std::string(model.concentrationUnit) + "/ml";
  std::string text;
  const auto line = [&text](std::string_view name, const std::string& value) {
    text += std::string(name) + ": " + value + "\n";
  };
  line("mode", IsCalculation(request_) ? "Calculation" : "Track");
  line("replayed file", request_.trackPath);
  const std::optional<SampleRecord> last = doc_.GetSampleHistory().Newest();
  line("last record at second", last ? std::to_string(last->time) : "none");
  line("session seconds", std::to_string(doc_.GetRelativeTime()));
  line("plasma concentration", Number(doc_.GetPlasmaConcentration()) + " " + unit);
  line("effect-site concentration", Number(doc_.GetEffectConcentration()) + " " + unit);
  line("target concentration", Number(doc_.GetTargetConcentration()) + " " + unit);
  line("infusion rate", Number(v.infRate) + " ml/h");
  line("bolus to give", Number(v.bolusToGo) + " ml");
  line("volume infused", Number(v.volumeInfused) + " ml");
  line("BIS", Number(v.bis));
  line("SQI", Number(v.sqi) + " %");
  line("SEF", Number(v.sef) + " Hz");
  line("MEF", Number(v.mef) + " Hz");
  line("EMG", Number(v.emg) + " %");
  line("analgesia index", Number(v.anemonIndex));
  line("analgesia trend", Number(v.anemonTrend));
  line("heart rate", Number(v.heartRate) + " /min");
  line("NIBP", Number(v.nibpSys) + "/" + Number(v.nibpMean) + "/" + Number(v.nibpDia) +
                   " mmHg (systolic/mean/diastolic)");
  line("saturation", Number(v.saturation) + " %");
  line("EtCO2", Number(v.etCO2) + " %");
  line("system mode", Hex(doc_.GetSystemMode()));
  line("unusable lines skipped", std::to_string(doc_.GetTrackReader().SkippedLineCount()));
  line("damaged header lines", std::to_string(doc_.GetTrackReader().DamagedHeaderLines()));
  const std::optional<std::size_t> damaged = CountDamagedLines(request_.trackPath);
  line("lines skipped for a bad checksum", damaged ? std::to_string(*damaged) : "unknown");
  if (IsCalculation(request_)) {
    const std::string path = doc_.GetBaseFileName() + ".plr";
    line("data file", path);
    line("data lines", std::to_string(doc_.GetDataLinesWritten()));
  }
  return text;
}

}  // namespace

// What is wrong with the files is said before the session opens them, each in its own words.
int ReplaySession::CheckFiles() const {
  const std::string name = "peloran-cli " + request_.command + ": ";
  TrackFileReader probe;
  switch (probe.Open(request_.trackPath)) {
    case TrackFileReader::kOk:
      break;
    case TrackFileReader::kNotChecksummed:
    case TrackFileReader::kNotPlrData:
      context_.err << name << request_.trackPath
                   << " is not a recording (no session data file's header lines)\n";
      return kExitFailed;
    case TrackFileReader::kVersionUnreadable:
      context_.err << name << request_.trackPath << ": " << track_header::kUnreadableText << "\n";
      return kExitFailed;
    default:
      context_.err << name << request_.trackPath << " cannot be read\n";
      return kExitFailed;
  }
  probe.Close();
  const std::string base = RecordingBase(request_.trackPath);
  std::error_code error;
  if (!std::filesystem::is_regular_file(base + ".pk", error)) {
    context_.err << name << "the recording's PK report " << base << ".pk is missing\n";
    return kExitFailed;
  }
  CPkModel report;
  ClosedLoopTables tables;
  if (report.ReadReport(base, tables) != CPkModel::kOk) {
    context_.err << name << base << ".pk is not a PK report\n";
    return kExitFailed;
  }
  return -1;
}

ReplaySession::ReplaySession(const ReplayRequest& request, CommandContext& context)
    : request_(request), context_(context) {}

int ReplaySession::Run() {
  if (const int exit = CheckFiles(); exit >= 0) {
    return exit;
  }
  // A session in another process must not write over what this one reads.
  const std::vector<std::string> inputs = {request_.trackPath,
                                           RecordingBase(request_.trackPath) + ".pk"};
  const RecordingReadLock readLock(inputs);
  InterruptWatch interrupts;
  ReplayParts parts(request_, context_);
  CPeloranDoc doc(parts.pacer, parts.replayUi, *parts.store, nullptr, parts.dialog, parts.help);
  ReplayDriver driver(request_, context_, parts, doc);
  return driver.Run(interrupts);
}

}  // namespace cli
