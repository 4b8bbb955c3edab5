#include "session/yes_no_question.h"

#include "platform/result_codes.h"
#include "session/prompt_service.h"

namespace prompt_questions {

std::uint16_t AskYesNo(PromptHost& prompts, PromptId id, std::string_view text, bool& yes) {
  if (prompts.SetUserString(id, text, prompt_type::kPromptYesNo, true, true) ==
      prompt_result::kStopped) {
    return prompt_result::kStopped;
  }
  yes = prompts.GetButton1Code() == prompt_button::kPressed;
  prompts.ReleaseUserString();
  return prompt_result::kShown;
}

}  // namespace prompt_questions
