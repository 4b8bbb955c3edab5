// What the pharmacokinetic model needs of the session that owns it: the session time for its
// log lines, the session's error file, somebody to tell its warnings to, and the pump
// configuration that the PK report names. The session document implements it; tests use a
// small fake.
//
// Threads: the model calls it from the user-interface thread at set-up and from the session's
// control thread during the run.
#pragma once

#include <cstdint>
#include <string_view>

class PkModelHost {
 public:
  virtual ~PkModelHost() = default;

  // Whole seconds since the session started.
  virtual std::int32_t GetRelativeTime() const = 0;
  // Appends text (with its own line breaks) to the session's error file.
  virtual void WriteErrorText(std::string_view text) = 0;
  // A warning of the model (a refused parameter set, an unreadable kinetic file, a
  // concentration it cannot reach), the whole text as the user reads it. The session shows it
  // in a message box with the exclamation icon and an OK button.
  virtual void ReportModelWarning(std::string_view text) = 0;
  // Configured pump type 0..4 and syringe type 0..3 of the session.
  virtual int GetPumpType() const = 0;
  virtual int GetSyringeType() const = 0;
};
