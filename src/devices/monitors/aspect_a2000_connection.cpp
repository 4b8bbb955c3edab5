#include "devices/monitors/aspect_a2000_connection.h"

#include <algorithm>
#include <string>

#include "devices/monitors/aspect_a2000_record.h"
#include "platform/clock.h"
#include "platform/prompt_codes.h"

namespace a2000 {

namespace {

// The longest sleep of a wait before it looks at the session again.
constexpr std::uint32_t kWaitSlice_ms = 50;
constexpr char kProgressMark = '|';

bool IsStopped(SessionInterface& session) {
  return !session.IsRunning();
}

}  // namespace

StepEnd AskToAcknowledge(SessionInterface& session, PromptId id, std::string_view text) {
  const std::uint16_t shown = session.SetUserString(id, text, prompt_type::kMessageOk, true, true);
  if (shown == prompt_result::kStopped) {
    return StepEnd::kStopped;
  }
  session.ReleaseUserString();
  return StepEnd::kDone;
}

StepEnd ShowProgress(SessionInterface& session, PromptId id, std::string_view text) {
  const std::uint16_t shown =
      session.SetUserString(id, text, prompt_type::kInformationLine, false, false);
  return shown == prompt_result::kStopped ? StepEnd::kStopped : StepEnd::kDone;
}

StepEnd PauseUnlessStopped(SessionInterface& session, std::uint32_t ms) {
  platform::Clock& clock = session.GetClock();
  const std::uint32_t start = clock.TickCountMs();
  for (;;) {
    if (IsStopped(session)) {
      return StepEnd::kStopped;
    }
    const std::uint32_t passed = platform::TickElapsedMs(start, clock.TickCountMs());
    if (passed >= ms) {
      return StepEnd::kDone;
    }
    clock.SleepMs(std::min(ms - passed, kWaitSlice_ms));
  }
}

StepEnd WaitForEventUnlessStopped(SessionInterface& session, platform::Event& event,
                                  std::uint32_t ms) {
  platform::Clock& clock = session.GetClock();
  const std::uint32_t start = clock.TickCountMs();
  for (;;) {
    if (IsStopped(session)) {
      return StepEnd::kStopped;
    }
    if (event.IsSet()) {
      return StepEnd::kDone;
    }
    const std::uint32_t passed = platform::TickElapsedMs(start, clock.TickCountMs());
    if (passed >= ms) {
      return StepEnd::kTimedOut;
    }
    clock.SleepMs(std::min(ms - passed, kWaitSlice_ms));
  }
}

StepEnd RunRevisionCheck(SessionInterface& session, CEegMonitor& monitor,
                         const std::function<void()>& poll) {
  for (int pass = 0; pass < kRevisionPasses; ++pass) {
    std::string text(kRevisionCheckText);
    for (int turn = 0; turn < kPollsPerRevisionPass; ++turn) {
      text[kRevisionMarkFirst + static_cast<std::size_t>(turn)] = kProgressMark;
      if (ShowProgress(session, PromptId::kMonitorRevisionCheck, text) == StepEnd::kStopped) {
        return StepEnd::kStopped;
      }
      poll();
      const StepEnd waited =
          WaitForEventUnlessStopped(session, monitor.RevisionKnownEvent(), kRevisionWait_ms);
      if (waited != StepEnd::kTimedOut) {
        return waited;
      }
    }
  }
  return StepEnd::kTimedOut;
}

int CheckRevisionToConnect(SessionInterface& session, CEegMonitor& monitor,
                           const std::function<void()>& poll, const RevisionCheckTexts& texts) {
  const StepEnd checked = RunRevisionCheck(session, monitor, poll);
  if (checked == StepEnd::kStopped) {
    return CMonitorDriver::kConnectStopped;
  }
  if (checked == StepEnd::kTimedOut &&
      AskToAcknowledge(session, texts.timedOutId, texts.timedOutText) == StepEnd::kStopped) {
    return CMonitorDriver::kConnectStopped;
  }
  if (monitor.GetRevisionIndex() == CEegMonitor::kRevisionUnknown && session.GetRunMode() == 0) {
    if (platform::UserInterface* ui = session.GetUserInterface()) {
      ui->ShowMessage(texts.unusableText, platform::MessageIcon::kStop,
                      platform::MessageButtons::kOk);
    }
    return CMonitorDriver::kUnusable;
  }
  return CMonitorDriver::kConnected;
}

void WriteDataFileHeaders(CDataFile& file) {
  file.WriteLine(GroupLabelLine());
  file.WriteLine(ColumnNameLine());
  file.WriteLine(ColumnUnitLine());
}

}  // namespace a2000
