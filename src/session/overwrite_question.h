// The session's question before one of its files replaces an existing one: "<name> file
// exists. Overwrite? " with Yes and No in the session's message box. Without a user interface
// nobody can be asked, and the existing file is kept.
#pragma once

#include "files/overwrite_policy.h"
#include "platform/user_interface.h"

// `ui` may be null; it must outlive the policy.
files::OverwritePolicy AskUserBeforeOverwrite(platform::UserInterface* ui);
