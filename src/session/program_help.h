// The seam to the help system: the "Explain program functionality" topic that the session
// start opens for an operator who has not read it yet. The GUI opens its help page; the
// command-line program prints a pointer to the documentation or nothing.
//
// Threads: called on the session-start thread or the user-interface thread; implementations
// that own a window marshal to their own thread and must not block on the session.
#pragma once

class ProgramHelp {
 public:
  virtual ~ProgramHelp() = default;

  virtual void ExplainProgramFunctionality() = 0;
};
