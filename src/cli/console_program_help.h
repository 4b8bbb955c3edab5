// ConsoleProgramHelp: the "Explain program functionality" help of a headless session, which
// the session start shows to an operator who has not read it: a pointer to the documentation.
//
// Threads: any thread; one write to the stream given.
#pragma once

#include <ostream>

#include "session/program_help.h"

namespace cli {

class ConsoleProgramHelp final : public ProgramHelp {
 public:
  explicit ConsoleProgramHelp(std::ostream& err) : err_(err) {}

  void ExplainProgramFunctionality() override {
    err_ << "How a session runs: README.md (Running) and 'peloran-cli simulate --help'.\n";
  }

 private:
  std::ostream& err_;
};

}  // namespace cli
