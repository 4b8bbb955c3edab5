// What the simulate and real commands do once their options are read: the configuration's
// first lines (unless --quiet), the session headless, its summary and, with --every, its course.
//
// Threads: the command's main thread.
#pragma once

#include "cli/command.h"
#include "cli/session_request.h"

namespace cli {

// kExitOk after the whole run, kExitFailed otherwise (HeadlessSession::Run).
int RunSessionCommand(const SessionRequest& request, CommandContext& context);

}  // namespace cli
