// WarningHost: somebody to tell a warning to. A file that cannot be used, or a model that
// refuses its parameters, hands the complete text ("... cannot be opened for writing.") to the
// host its owner gave it; the owner decides how the user sees it. Neither the files nor the
// model talk to the user themselves.
//
// Threads: called on the thread that has the warning.
#pragma once

#include <string_view>

namespace platform {

class WarningHost {
 public:
  virtual ~WarningHost() = default;

  // `text` is the whole message as the user reads it.
  virtual void ReportWarning(std::string_view text) = 0;
};

}  // namespace platform
