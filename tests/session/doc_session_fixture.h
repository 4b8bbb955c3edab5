// A session document on a virtual clock with a scripted user, an in-memory settings store and
// a configuration "dialog" that accepts a preset configuration: what the document's tests need
// to run whole sessions without a window and without waiting in real time.
//
// The scripted user answers the document's prompts on the asking thread as they appear (view
// code 8): each rule names a prompt by its id and what to do — press the first or the second
// button, or leave the prompt standing and signal PromptHeld() so that the test can close the
// session while it is shown. Prompts that no rule names stay unanswered.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/lockstep.h"
#include "platform/memory_settings_store.h"
#include "platform/recording_user_interface.h"
#include "platform/virtual_clock.h"
#include "session/peloran_doc.h"
#include "testing/temp_dir.h"

namespace doc_testing {

// Pieces of the texts the view shows, for the tests that look at the view.
inline constexpr std::string_view kTermsPiece = "By using Peloran";
inline constexpr std::string_view kStartPiece = "Press start to start the program";
inline constexpr std::string_view kPumpWarningPiece = "WARNING! When connected";
// Longest session time a test waits for a session to reach a point before it fails. The test's
// thread takes part in the session's virtual time, so this is no real time: a session that
// cannot get there is seen at once, when every thread waits and nothing is due any more.
inline constexpr std::uint32_t kPatienceMs = 3'600'000;

enum class Reply { kButton1, kButton2, kHold, kValues };

// Moves a virtual clock on to the start of its next wall-clock second, so that a session clock
// started now has a whole second before its first second ends.
inline void AlignToWholeSecond(platform::VirtualClock& clock) {
  const std::uint32_t intoSecond = clock.TickCountMs() % 1000;
  if (intoSecond != 0) {
    clock.Advance(1000 - intoSecond);
  }
}

class ScriptedUser final : public platform::RecordingUserInterface {
 public:
  void Attach(CPeloranDoc* doc) { doc_.store(doc); }
  // Before Start is pressed the clock is aligned to a whole second (the fixture's clock starts
  // with wall time and tick count both on a whole second, so they stay in step).
  void AlignStartOn(platform::VirtualClock* clock) { startClock_.store(clock); }

  void SetReply(PromptId prompt, Reply reply) {
    std::lock_guard lock(mutex_);
    for (auto& rule : rules_) {
      if (rule.prompt == prompt) {
        rule.reply = reply;
        return;
      }
    }
    rules_.push_back({prompt, reply, {}, 0});
  }
  // Value entries of prompt `prompt` are answered with `values` in turn, the last one again
  // once all were given.
  void SetValueReplies(PromptId prompt, std::vector<double> values) {
    SetReply(prompt, Reply::kValues);
    std::lock_guard lock(mutex_);
    for (auto& rule : rules_) {
      if (rule.prompt == prompt) {
        rule.values = std::move(values);
      }
    }
  }
  // The usual user: agrees, acknowledges the pump warning and presses Start.
  void AgreeToEverything() {
    SetReply(PromptId::kTermsOfUsage, Reply::kButton1);
    SetReply(PromptId::kPumpConnectionWarning, Reply::kButton1);
    SetReply(PromptId::kPressStart, Reply::kButton1);
  }
  // PostViewCode(224) at session second `second` or later sets SecondReached().
  void SignalAtSecond(std::int32_t second) {
    SecondReached().Reset();
    signalSecond_.store(second);
  }

  // Called on the control thread whenever the document posts view code 64 (new monitor
  // values), before it takes the sample.
  void OnMonitorValues(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    onMonitorValues_ = std::move(action);
  }

  // Called on the posting thread for every view code, after the rules above.
  void OnViewCode(std::function<void(int code)> action) {
    std::lock_guard lock(mutex_);
    onViewCode_ = std::move(action);
  }

  platform::Event& PromptHeld() { return held_; }
  void ClearHeld() { held_.Reset(); }
  platform::Event& SecondReached() { return reached_; }
  // How often a prompt that a rule names was shown: by its id, or by a piece of its text.
  int PromptsShown(PromptId prompt) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(shown_.begin(), shown_.end(),
                                          [&](const Shown& s) { return s.prompt == prompt; }));
  }
  int PromptsShown(std::string_view piece) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(shown_.begin(), shown_.end(), [&](const Shown& s) {
      return s.text.find(piece) != std::string::npos;
    }));
  }

  void PostViewCode(int code) override {
    RecordingUserInterface::PostViewCode(code);
    CPeloranDoc* doc = doc_.load();
    if (doc == nullptr) {
      return;
    }
    if (code == CPeloranDoc::kViewPrompt) {
      Answer(doc->GetPromptService());
    } else if (code == CPeloranDoc::kViewMonitorValues) {
      std::function<void()> action;
      {
        std::lock_guard lock(mutex_);
        action = onMonitorValues_;
      }
      if (action) {
        action();
      }
    } else if (code == CPeloranDoc::kViewInfusionStep && signalSecond_.load() >= 0 &&
               doc->GetRelativeTime() >= signalSecond_.load()) {
      reached_.Set();
    }
    std::function<void(int)> action;
    {
      std::lock_guard lock(mutex_);
      action = onViewCode_;
    }
    if (action) {
      action(code);
    }
  }

 private:
  struct Rule {
    PromptId prompt;
    Reply reply;
    std::vector<double> values;
    std::size_t next = 0;
  };

  struct Shown {
    PromptId prompt;
    std::string text;
  };

  void Answer(CPromptService& prompt) {
    Rule rule;
    const std::string text = prompt.GetPromptText() + prompt.GetMessageText();
    if (!FindRule(prompt.GetPromptId(), text, rule)) {
      return;
    }
    platform::VirtualClock* clock = startClock_.load();
    if (rule.reply == Reply::kButton1 && clock != nullptr && rule.prompt == PromptId::kPressStart) {
      AlignToWholeSecond(*clock);
    }
    if (rule.reply == Reply::kButton1) {
      prompt.AnswerButton1();
    } else if (rule.reply == Reply::kButton2) {
      prompt.AnswerButton2();
    } else if (rule.reply == Reply::kValues && !rule.values.empty()) {
      prompt.AnswerButton1(rule.values[std::min(rule.next, rule.values.size() - 1)]);
    } else if (rule.reply == Reply::kHold) {
      held_.Set();
    }
  }

  bool FindRule(PromptId id, const std::string& text, Rule& found) {
    std::lock_guard lock(mutex_);
    for (auto& rule : rules_) {
      if (rule.prompt != PromptId::kUnnamed && rule.prompt == id) {
        shown_.push_back({id, text});
        found = rule;
        if (rule.reply == Reply::kValues) {
          ++rule.next;
        }
        return true;
      }
    }
    return false;
  }

  std::atomic<CPeloranDoc*> doc_{nullptr};
  std::atomic<platform::VirtualClock*> startClock_{nullptr};
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<Shown> shown_;
  std::function<void()> onMonitorValues_;
  std::function<void(int)> onViewCode_;
  std::atomic<std::int32_t> signalSecond_{-1};
  platform::Event held_{true, false};
  platform::Event reached_{true, false};
};

// Accepts the configuration it is given after applying the test's preset: files in the test's
// folder, open-loop plasma steering of propofol, store interval 5 s.
class PresetConfiguration final : public ConfigurationDialog {
 public:
  explicit PresetConfiguration(std::string folder) : folder_(std::move(folder)) {}

  bool Run(settings::SessionConfiguration& c) override {
    ++runs;
    c.path = folder_ + "/";
    c.fileName = "case";
    c.operatorName = "Tester";
    c.mode = settings::configured_mode::kPlasmaSteering;
    c.drugIndex = 1;
    c.setIndex = 1;
    c.initialConcentration = 3.0;
    c.bisTargetPercent = 50;
    c.storeIntervalSeconds = 5;
    c.devices = settings::DeviceConfiguration::AllOff();
    if (edit) {
      edit(c);
    }
    return accept;
  }

  std::atomic<bool> accept{true};
  std::atomic<int> runs{0};
  std::function<void(settings::SessionConfiguration&)> edit;

 private:
  std::string folder_;
};

class CountingHelp final : public ProgramHelp {
 public:
  void ExplainProgramFunctionality() override { ++shown; }
  std::atomic<int> shown{0};
};

class DocSessionTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStartWallSeconds = 1'700'000'000;

  DocSessionTest()
      : dialog(dir.path().string()),
        doc(std::make_unique<CPeloranDoc>(clock, user, store, nullptr, dialog, help)) {
    user.Attach(doc.get());
    user.AlignStartOn(&clock);
  }
  ~DocSessionTest() override { CloseDocument(); }

  // Stops and destroys the document (fixtures that give it devices of their own call it
  // before those go).
  void CloseDocument() {
    if (doc) {
      doc->StopSession();
    }
    user.Attach(nullptr);
    doc.reset();
  }

  // Starts a Simulation session and waits until the start thread has handed over to the loop.
  void StartSimulation() {
    user.AgreeToEverything();
    doc->StartSession(system_mode::kSimulation);
    ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
    ASSERT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
  }
  // Lets the session run to session second `second` (an infusion step at it or later).
  void RunUntilSecond(std::int32_t second) {
    user.SignalAtSecond(second);
    ASSERT_TRUE(user.SecondReached().Wait(SessionPatienceMs(second)))
        << "mode " << std::hex << doc->GetSystemMode() << std::dec << " time "
        << doc->GetRelativeTime() << " start " << doc->GetSessionStartResult().value_or(999)
        << " threads " << doc->AnyThreadRunning() << " prompt '"
        << doc->GetPromptService().GetPromptText() << "' message '"
        << doc->GetPromptService().GetMessageText().substr(0, 60) << "' paused " << doc->IsPaused()
        << " next " << doc->GetPump().GetNextInfusionTime();
  }

  // Session time a test waits for second `second` before it fails: the way there and a minute.
  std::uint32_t SessionPatienceMs(std::int32_t second) const {
    const std::int64_t ahead = std::max<std::int64_t>(second - doc->GetRelativeTime(), 0) + 60;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(ahead * 1000, kPatienceMs));
  }

  std::string DataFilePath() const { return dir.File("case.plr"); }

  // Every line of the session data file after the checksummed file's own header, read back
  // through the checksummed reader (which skips damaged lines), without its line break.
  std::vector<std::string> ReadDataLines() const {
    CDataFile file;
    std::vector<std::string> lines;
    if (file.Open(DataFilePath(), true, files::OverwritePolicy::Overwrite(), false, true) !=
        CDataFile::kOk) {
      return lines;
    }
    std::string line;
    while (file.ReadLine(line) == CDataFile::kOk) {
      if (!line.empty() && line.back() == '\n') {
        line.pop_back();
      }
      lines.push_back(line);
    }
    return lines;
  }

  static std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> columns;
    std::string column;
    std::istringstream in(line);
    while (std::getline(in, column, ',')) {
      columns.push_back(column);
    }
    if (!line.empty() && line.back() == ',') {
      columns.emplace_back();
    }
    return columns;
  }

  testing_support::TempDir dir;
  platform::VirtualClock clock{kStartWallSeconds};
  // The test's own thread takes part in the session's time: it acts at the very second it
  // waited for, and the session waits for it meanwhile.
  platform::LockstepParticipation testThread{&clock, "test"};
  ScriptedUser user;
  platform::MemorySettingsStore store;
  PresetConfiguration dialog;
  CountingHelp help;
  std::unique_ptr<CPeloranDoc> doc;
};

}  // namespace doc_testing
