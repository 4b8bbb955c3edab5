// What the desktop program's tests share: a session window on a virtual clock with an
// in-memory settings store, and a bounded pump of the Qt event queue for the replies of the
// session's threads.
#pragma once

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/child_frame.h"
#include "app/session_services.h"
#include "platform/memory_settings_store.h"
#include "platform/virtual_clock.h"
#include "testing/temp_dir.h"

namespace ui_testing {

inline constexpr std::int64_t kStartWallSeconds = 1'700'000'000;
// Rounds of the event queue a test gives the session's threads to answer before it fails.
inline constexpr int kPumpRounds = 2'000'000;

// Processes Qt events until `done` holds; false when it never did.
inline bool PumpUntil(const std::function<bool()>& done, int rounds = kPumpRounds) {
  for (int round = 0; round < rounds; ++round) {
    if (done()) {
      return true;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return done();
}

// Settings of an operator who has read the help, with the session files in `folder`.
inline void StoreUsualSettings(platform::SettingsStore& store, const std::string& folder) {
  store.SetText("Path", "Default", folder + "/");
  store.SetText("Operator", "Name", "Tester");
  store.SetInt("Operator", "ReadHelp", 1);
  store.SetInt("System", "Mode", 1);
  store.SetInt("System", "InitConc", 300);
  store.SetInt("Drugs", "ID", 1);
  store.SetInt("Timers", "DataStorage", 5);
}

struct SessionWindowParts {
  SessionWindowParts() { StoreUsualSettings(store, dir.path().string()); }

  testing_support::TempDir dir;
  platform::VirtualClock clock{kStartWallSeconds};
  platform::MemorySettingsStore store;
  ProcessServices shared;
  SessionServices services{clock, store, nullptr, shared};
  // What the message boxes of the session were asked to show; all answered with OK / Yes.
  std::vector<std::string> messages;

  // A session window whose message boxes are recorded.
  std::unique_ptr<CChildFrame> MakeWindow(const QString& title = QStringLiteral("Pelrn1")) {
    auto frame = std::make_unique<CChildFrame>(services, title);
    frame->UserInterface().SetMessageRunner(
        [this](const std::string& text, platform::MessageIcon, platform::MessageButtons buttons) {
          messages.push_back(text);
          return buttons == platform::MessageButtons::kYesNo ? platform::MessageAnswer::kYes
                                                             : platform::MessageAnswer::kOk;
        });
    frame->View().StopTimer();
    frame->show();
    return frame;
  }
};

}  // namespace ui_testing
