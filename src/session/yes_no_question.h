// A Yes/No question (prompt type 8) through the session's prompt service, as the session start
// and the closed-loop switch-on ask it: waits for the channel and the answer, then releases it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/prompt_codes.h"
#include "platform/prompt_host.h"

namespace prompt_questions {

// 0xFFF2 when the session closed during the question, else 0 with `yes` the answer.
std::uint16_t AskYesNo(PromptHost& prompts, PromptId id, std::string_view text, bool& yes);

}  // namespace prompt_questions
