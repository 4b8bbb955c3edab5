// CEditCommands: the Edit menu of a session window — undo, cut, copy and paste on the text
// control that has the focus. The read-only texts (status line, prompt, messages) only copy.
// A value field keeps its keyboard rules: a paste is typed into it character by character and
// stops at the first character the field refuses, nothing is ever cut out of it (as Backspace
// is refused), and undo takes back what was typed since the field took the focus.
//
// Threads: the user-interface thread only.
#pragma once

#include <QWidget>

class CEditCommands final {
 public:
  struct Enabling {
    bool undo = false;
    bool cut = false;
    bool copy = false;
    bool paste = false;
  };

  // What applies to `focus` (the focus widget; may be null) now.
  static Enabling EnablingFor(const QWidget* focus);
  static void Undo(QWidget* focus);
  static void Cut(QWidget* focus);
  static void Copy(QWidget* focus);
  static void Paste(QWidget* focus);
};
