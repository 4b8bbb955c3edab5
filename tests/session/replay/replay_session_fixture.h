// A session document on a virtual clock for replays: a user that agrees to everything, records
// every view code with the session second and the wall time it was posted at, keeps the status
// texts the replay shows, and can run an action on the posting thread (the replay loop) right
// after a record was applied. Recorded files are written line by line with their PK report.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/record_layout.h"
#include "platform/event.h"
#include "platform/lockstep.h"
#include "platform/memory_settings_store.h"
#include "platform/recording_user_interface.h"
#include "platform/version.h"
#include "platform/virtual_clock.h"
#include "session/doc_session_fixture.h"
#include "session/peloran_doc.h"
#include "testing/temp_dir.h"

namespace replay_testing {

using doc_testing::kPatienceMs;

struct Post {
  int code;
  std::int32_t second;
  std::int64_t wallSeconds;
};

class ReplayUser final : public platform::RecordingUserInterface {
 public:
  explicit ReplayUser(platform::VirtualClock& clock) : clock_(clock) {}

  void Attach(CPeloranDoc* doc) { doc_.store(doc); }
  // Runs on the thread that posts the code, before the post is recorded.
  void OnPost(std::function<void(int code)> action) {
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
  }

  void PostViewCode(int code) override {
    RecordingUserInterface::PostViewCode(code);
    CPeloranDoc* doc = doc_.load();
    if (doc == nullptr) {
      return;
    }
    if (code == CPeloranDoc::kViewPrompt) {
      Answer(doc->GetPromptService());
    }
    std::function<void(int)> action;
    {
      std::lock_guard lock(mutex_);
      posts_.push_back({code, doc->GetRelativeTime(), clock_.WallSeconds()});
      action = action_;
    }
    if (action) {
      action(code);
    }
  }

  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageIcon icon,
                                      platform::MessageButtons buttons) override {
    const platform::MessageAnswer answer = RecordingUserInterface::ShowMessage(text, icon, buttons);
    if (text == TrackFileReader::kFinishedText) {
      finished_.Set();
    }
    return answer;
  }

  std::vector<Post> Posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  // The posts of applied records (view codes 0xEA and 0 after the loop's first refresh).
  std::vector<Post> PostsOf(int code) const {
    std::vector<Post> found;
    for (const Post& post : Posts()) {
      if (post.code == code) {
        found.push_back(post);
      }
    }
    return found;
  }
  std::vector<std::string> StatusTexts() const {
    std::lock_guard lock(mutex_);
    return statusTexts_;
  }
  int FinishedMessages() const {
    int count = 0;
    for (const std::string& text : MessageTexts()) {
      count += text == TrackFileReader::kFinishedText ? 1 : 0;
    }
    return count;
  }
  platform::Event& Finished() { return finished_; }

 private:
  // Agrees to the terms, acknowledges the pump warning and presses Start; keeps every other
  // text placed in the prompt area (the status texts).
  void Answer(CPromptService& prompt) {
    const PromptId id = prompt.GetPromptId();
    const bool accepted = id == PromptId::kTermsOfUsage || id == PromptId::kPressStart ||
                          id == PromptId::kPumpConnectionWarning;
    if (accepted && prompt.AnswerButton1()) {
      return;
    }
    const std::string text = prompt.GetPromptText();
    if (!text.empty() && id != PromptId::kPressStart) {
      std::lock_guard lock(mutex_);
      statusTexts_.push_back(text);
    }
  }

  platform::VirtualClock& clock_;
  std::atomic<CPeloranDoc*> doc_{nullptr};
  mutable std::mutex mutex_;
  std::function<void(int)> action_;
  std::vector<Post> posts_;
  std::vector<std::string> statusTexts_;
  platform::Event finished_{true, false};
};

class ReplayTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStartWallSeconds = 1'700'000'000;
  static constexpr int kAppliedData = TrackRecord::kDataViewCode;

  ReplayTest()
      : dialog(dir.path().string()),
        doc(std::make_unique<CPeloranDoc>(clock, user, store, nullptr, dialog, help)) {
    user.Attach(doc.get());
  }
  ~ReplayTest() override {
    doc->StopSession();
    user.Attach(nullptr);
  }

  // A recording "<name>.plr" of the given data lines (each without its line break) in the
  // given version, and its PK report "<name>.pk" of a propofol case.
  std::string WriteRecording(
      const std::string& name, const std::vector<std::string>& lines,
      const std::string& columnLine = std::string(kVersionText) +
                                      std::string(CSessionDataFile::kColumnNames)) {
    const std::string base = dir.File(name);
    CPkModel model;
    model.SetPatient("Replay", 170, 0, 40, 70.0f, 0, 1, 1, 10, 10.0f);
    model.Initialize(base, "Tester");
    model.Close();
    CDataFile file;
    EXPECT_EQ(file.Open(base + ".plr", false, files::OverwritePolicy::Overwrite(), false, true),
              CDataFile::kOk);
    file.WriteLine(columnLine + "\n");
    file.WriteLine(std::string(CSessionDataFile::kUnitsLine) + "\n");
    for (const std::string& line : lines) {
      file.WriteLine(line + "\n");
    }
    file.Close();
    return base + ".plr";
  }

  // Starts a replay (paused, as every replay starts) of `path`.
  void StartReplay(const std::string& path, std::uint32_t mode = system_mode::kTrack) {
    doc->StartSession(mode, path);
    ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
    ASSERT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
    ASSERT_TRUE(doc->IsPaused());
  }
  // F9, and the wall time it was pressed at.
  std::int64_t Resume() {
    const std::int64_t wall = clock.WallSeconds();
    doc->TogglePause();
    return wall;
  }
  std::string DataFilePath() const { return dir.File("case.plr"); }
  void WaitForTheEnd() { ASSERT_TRUE(user.Finished().Wait(kPatienceMs)); }
  std::vector<SampleRecord> Samples() const {
    std::vector<SampleRecord> samples;
    doc->GetSampleHistory().ForEachOldestFirst([&](const SampleRecord& record) {
      samples.push_back(record);
      return true;
    });
    return samples;
  }

  testing_support::TempDir dir;
  platform::VirtualClock clock{kStartWallSeconds};
  // The test's thread takes part in the session's virtual time (see doc_session_fixture.h).
  platform::LockstepParticipation testThread{&clock, "test"};
  ReplayUser user{clock};
  platform::MemorySettingsStore store;
  doc_testing::PresetConfiguration dialog;
  doc_testing::CountingHelp help;
  std::unique_ptr<CPeloranDoc> doc;
};

// A "Pump" or "CL" line of the second layout: the kind, the time, 27 value fields as given
// (an empty text leaves the field empty), the state word and the controller's columns.
inline std::string DataLine(std::string_view kind, std::int32_t time,
                            const std::vector<std::string>& fields, std::uint32_t mode,
                            std::string_view controllerColumns = ",,,,,,,,,,,,,,,,") {
  std::string line = std::string(kind) + "," + std::to_string(time);
  for (const std::string& field : fields) {
    line += "," + field;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, ",%X,", mode);
  return line + hex + std::string(controllerColumns);
}

inline std::vector<std::string> Fields(const std::vector<float>& values) {
  std::vector<std::string> fields;
  for (float value : values) {
    char text[32];
    std::snprintf(text, sizeof text, "%5.2f", static_cast<double>(value));
    fields.emplace_back(text);
  }
  return fields;
}

// The column of the first of the values Fields gives: fields[c - kFirstFieldColumn] is column c.
inline constexpr std::size_t kFirstFieldColumn = record_layout::kTimeColumn + 1;

// 27 values, all 0 but the plasma concentration.
inline std::vector<std::string> PlainFields(float plasma) {
  std::vector<float> values(27, 0.0f);
  values[0] = plasma;
  return Fields(values);
}

// The columns of every "Pump" line of a session data file, read back through the reader of
// recordings.
inline std::vector<std::vector<std::string>> PumpLineColumns(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  TrackFileReader reader;
  if (reader.Open(path) != TrackFileReader::kOk) {
    return lines;
  }
  std::string text;
  while (reader.ReadDataLine(text) == TrackFileReader::kOk) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string::npos;
         comma = text.find(',', start)) {
      columns.push_back(text.substr(start, comma - start));
      start = comma + 1;
    }
    columns.push_back(text.substr(start));
    if (columns.size() > record_layout::kSystemModeColumn &&
        columns[record_layout::kKindColumn] == "Pump") {
      lines.push_back(std::move(columns));
    }
  }
  return lines;
}

// An open-loop Simulation recording in plasma steering.
inline constexpr std::uint32_t kRecordedMode = 0xC41;

}  // namespace replay_testing
