// The steps that the A-2000 monitor and its recorded-file replay take alike while they connect:
// the prompts they show, the waits that end when the session closes, and the revision check
// that polls until the monitor has named a supported serial-port revision.
//
// Every wait ends within one slice (at most 50 ms) of the session being closed, and every loop
// has a fixed number of turns, so a connection that can never succeed still ends.
//
// Threads: the session-start thread, while the monitor connects.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "devices/monitors/eeg_monitor.h"
#include "devices/session_interface.h"
#include "platform/prompt_codes.h"

namespace a2000 {

inline constexpr std::string_view kRevisionCheckText =
    "A-2000 found. Checking revision             .";
// Where the first progress mark of a revision pass goes; each poll adds one more after it.
inline constexpr std::size_t kRevisionMarkFirst = 32;
inline constexpr int kRevisionPasses = 3;
inline constexpr int kPollsPerRevisionPass = 10;
inline constexpr std::uint32_t kRevisionWait_ms = 500;

// How a wait or a connection step ended.
enum class StepEnd { kDone, kTimedOut, kStopped };

// Shows `text` with an Ok button and waits for the user; kStopped when the session closed.
StepEnd AskToAcknowledge(SessionInterface& session, PromptId id, std::string_view text);
// Shows a progress text, giving up on a busy channel after its short try; kStopped when the
// session closed.
StepEnd ShowProgress(SessionInterface& session, PromptId id, std::string_view text);
// Lets `ms` of session clock pass; kStopped (at once) when the session closed meanwhile.
StepEnd PauseUnlessStopped(SessionInterface& session, std::uint32_t ms);
// Waits up to `ms` for `event`: kDone when set, kTimedOut, or kStopped.
StepEnd WaitForEventUnlessStopped(SessionInterface& session, platform::Event& event,
                                  std::uint32_t ms);

// Three passes of ten polls: each shows the revision-check text with one more mark, runs
// `poll` and waits up to 500 ms for the monitor's revision-known event. kDone once the
// revision is known, kTimedOut after the 30 polls, kStopped when the session closed.
StepEnd RunRevisionCheck(SessionInterface& session, CEegMonitor& monitor,
                         const std::function<void()>& poll);

// What a connection tells the user when the revision check ends without a known revision.
struct RevisionCheckTexts {
  PromptId timedOutId;  // acknowledged by the user after the last poll
  std::string_view timedOutText;
  std::string_view unusableText;  // in a message box, in Real mode, when still unknown
};

// The revision check of a connection (RunRevisionCheck) and what follows from it: kConnected,
// kConnectStopped when the session closed, kUnusable when a Real session's monitor never named
// a supported revision (the message was shown).
int CheckRevisionToConnect(SessionInterface& session, CEegMonitor& monitor,
                           const std::function<void()>& poll, const RevisionCheckTexts& texts);

// The group, column-name and unit lines that head the data file of both.
void WriteDataFileHeaders(CDataFile& file);

}  // namespace a2000
