#include "devices/pumps/pump_search.h"

namespace pump_search {

void ShowInformation(SessionInterface& session, std::string_view text) {
  session.SetUserString(text, kPromptInformation, true, false);
}

int SearchPump(SessionInterface& session, const std::function<bool()>& probe) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (probe()) {
      return 0;
    }
    if (attempt + 1 < kAttempts) {
      ShowInformation(session, kProgress[static_cast<std::size_t>(attempt)]);
      if (!session.IsRunning()) {
        return kAborted;
      }
    }
  }
  if (session.SetUserString(kNotFound, kPromptOk, true, true) != prompt_result::kShown) {
    return kAborted;
  }
  session.ReleaseUserString();
  return -1;
}

}  // namespace pump_search
