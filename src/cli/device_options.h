// The device options of `peloran-cli real`: the pump and monitor lines of the configuration
// dialog. Names or codes are accepted ("com2" or 2); a code outside its range is left to the
// dialog's checks, which name the field.
#pragma once

#include <span>
#include <string>

#include "cli/cli_options.h"
#include "cli/option_reader.h"
#include "settings/session_configuration.h"

namespace cli {

std::span<const OptionSpec> DeviceOptionSpecs();

// Puts every device option given over the values of `devices`. `--eeg-type a2000-file` is the
// A-2000 type with the EEG device switch off (the replay of a recorded data file), any other
// type switches the device on. `--eeg-file` goes to `eegRecordingFile`; a caller that passes
// none refuses the option.
void ReadDeviceOptions(OptionReader& reader, settings::DeviceConfiguration& devices,
                       std::string* eegRecordingFile = nullptr);

}  // namespace cli
