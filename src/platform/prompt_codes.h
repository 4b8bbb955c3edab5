// The kinds of prompt a session shows through its prompt service (SetUserString `type`): where
// the text goes, which buttons it offers and whether the caller waits for the answer. Every
// layer that asks the anaesthetist something names the kind from here.
#pragma once

namespace prompt_type {
// Prompt line, no button; the channel is free again at once (status and progress texts).
inline constexpr int kInformationLine = 0;
// Message area with buttons; the caller waits for the answer.
inline constexpr int kMessageOk = 1;
inline constexpr int kMessageYesNo = 2;
inline constexpr int kMessageOkCancel = 3;
inline constexpr int kMessageRetryCancel = 4;
// Message area with a Stop button that the caller watches while it works.
inline constexpr int kMessageStop = 5;
inline constexpr int kMessageStart = 6;
// Prompt line with buttons; the caller waits for the answer.
inline constexpr int kPromptOk = 7;
inline constexpr int kPromptYesNo = 8;
inline constexpr int kPromptOkCancel = 9;
// Nothing shown; the caller waits.
inline constexpr int kHidden = 10;
inline constexpr int kPromptRetryCancel = 11;
inline constexpr int kPromptStop = 12;
inline constexpr int kPromptStart = 13;
// Prompt line with a value entry and Ok.
inline constexpr int kValueEntry = 14;
// Message area, no button; nobody waits.
inline constexpr int kMessageLine = 15;
// The terms of use: "I agree" or "No".
inline constexpr int kTerms = 16;
inline constexpr int kPromptSkip = 17;
inline constexpr int kCount = 18;
}  // namespace prompt_type
