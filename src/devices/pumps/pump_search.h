// The search for a pump at connection, as the pumps on a direct serial line share it: up to
// five probes, a growing bar after each of the first four that failed, and a message to check
// the connection after the fifth. Also the texts of the connection and purge dialogs that
// these pumps share.
//
// Threads: the session-start thread (it shows prompts and waits for their answers).
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "devices/session_interface.h"
#include "platform/prompt_codes.h"

namespace pump_search {

inline constexpr int kAttempts = 5;

inline constexpr std::string_view kPutNewSyringe =
    "Put new syringe in the pump. When necessary, turn the pump on and/or acknowledge the "
    "selected syringe on the pump. Afterwards, press OK. ";
inline constexpr std::string_view kInitialising = "Initialising pump.";
inline constexpr std::string_view kFoundPleaseWait = "Pump found. Please wait...";
inline constexpr std::string_view kNotFound =
    "Pump not found... Please check connection and re-try";
// The purge dialog of the pumps on which the user acknowledges the syringe.
inline constexpr std::string_view kPurgeDialogAcknowledge =
    "Purge dialog: place syringe, seat syringe clamp and acknowledge syringe type on pump. "
    "When done, press OK button";
// Shown after the first four failed probes, in turn.
inline constexpr std::array<std::string_view, kAttempts - 1> kProgress = {
    "Pump not found |||           \r\nPlease turn the pump on and check connection.",
    "Pump not found ||||||         \r\nPlease turn the pump on and check connection.",
    "Pump not found |||||||||       \r\nPlease turn the pump on and check connection.",
    "Pump not found ||||||||||||     \r\nPlease turn the pump on and check connection.",
};

// An information line in the prompt area; the channel is free again at once.
void ShowInformation(SessionInterface& session, PromptId id, std::string_view text);

// Probes until `probe` answers true: 0 when found, -1 after five failures and the not-found
// message, kAborted when the session stopped or the message was aborted.
int SearchPump(SessionInterface& session, const std::function<bool()>& probe);

}  // namespace pump_search
