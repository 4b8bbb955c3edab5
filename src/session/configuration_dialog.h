// The seam through which the session start asks the user for a session's configuration: the
// GUI implements it with its configuration window, the command-line program from its options.
//
// Threads: Run is called on the session-start thread, and blocks it until the user has
// accepted or cancelled. Implementations that own a window marshal to their own thread.
#pragma once

#include "settings/session_configuration.h"

class ConfigurationDialog {
 public:
  virtual ~ConfigurationDialog() = default;

  // Shows `configuration` (filled from the settings) for editing; true when the user accepted
  // it, and `configuration` then holds the accepted values.
  virtual bool Run(settings::SessionConfiguration& configuration) = 0;
};
