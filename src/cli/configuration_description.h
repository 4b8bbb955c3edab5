// The first lines of a headless session's summary: which drug, set, patient, mode and targets
// the session runs, and where each came from — an option, the settings file or the recording's
// PK report — so that a session run on a forgotten stored value says so.
//
// Threads: a pure function.
#pragma once

#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "settings/session_configuration.h"

class CPkModel;

namespace cli {

// Where the values no option gave came from.
enum class ConfigurationBase { kSettings, kRecording };

struct DescribedConfiguration {
  const settings::SessionConfiguration& configuration;
  const ParsedOptions& options;
  const CPkModel& model;  // holds the configured drug and set
  ConfigurationBase base;
  std::string settingsPath;
};

// "name: value (source)" lines, each with a line feed.
std::string DescribeConfiguration(const DescribedConfiguration& described);

// The text the effect-site mode gives when the set has no effect site, or empty.
std::string PlasmaInsteadOfEffectSite(const settings::SessionConfiguration& configuration,
                                      const CPkModel& model);

}  // namespace cli
