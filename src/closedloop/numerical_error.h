// The one trouble report of the minimisers: an iteration limit reached or memory refused. The
// text goes into a message box with an OK button; the computation then carries on (or ends
// with the best point it has), the program never exits because of it.
//
// Threads: callable from any thread; it blocks until the message box is answered.
#pragma once

#include <string_view>

#include "platform/user_interface.h"

// Formats "Numerical Recipes run-time error...<text>...program should exit..." into a buffer of
// kNumericalErrorBufferSize characters (a longer text is cut) and shows it. With no user
// interface nothing is shown.
void numericalError(platform::UserInterface* ui, std::string_view text);

inline constexpr int kNumericalErrorBufferSize = 200;
