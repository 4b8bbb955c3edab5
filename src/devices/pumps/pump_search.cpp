#include "devices/pumps/pump_search.h"

#include "platform/prompt_codes.h"

namespace pump_search {

void ShowInformation(SessionInterface& session, PromptId id, std::string_view text) {
  session.SetUserString(id, text, prompt_type::kInformationLine, true, false);
}

int SearchPump(SessionInterface& session, const std::function<bool()>& probe) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (probe()) {
      return 0;
    }
    if (attempt + 1 < kAttempts) {
      ShowInformation(session, PromptId::kPumpSearching,
                      kProgress[static_cast<std::size_t>(attempt)]);
      if (!session.IsRunning()) {
        return kAborted;
      }
    }
  }
  if (session.SetUserString(PromptId::kPumpNotFound, kNotFound, prompt_type::kPromptOk, true,
                            true) != prompt_result::kShown) {
    return kAborted;
  }
  session.ReleaseUserString();
  return -1;
}

}  // namespace pump_search
