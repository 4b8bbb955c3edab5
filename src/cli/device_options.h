// The device options of `peloran-cli real`: the pump and monitor lines of the configuration
// dialog. Names or codes are accepted ("com2" or 2); a code outside its range is left to the
// dialog's checks, which name the field.
//
// The answers to the pump's set-up dialogs (--purge, --syringe-volume) are read apart from the
// session's options: SeparatePumpDialogOptions takes them out of the command line first.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/option_reader.h"
#include "cli/session_request.h"
#include "settings/session_configuration.h"

namespace cli {

// The device lines and the pump's dialog answers, for the help page.
std::span<const OptionSpec> DeviceOptionSpecs();

// Puts every device option given over the values of `devices`. `--eeg-type a2000-file` is the
// A-2000 type with the EEG device switch off (the replay of a recorded data file), any other
// type switches the device on. `--eeg-file` goes to `eegRecordingFile`; a caller that passes
// none refuses the option. A serial pump type needs a pump line: the dialog would turn it into
// the simulated pump, and a case configured for a real pump must never run on a simulated one.
void ReadDeviceOptions(OptionReader& reader, settings::DeviceConfiguration& devices,
                       std::string* eegRecordingFile = nullptr);

// Moves every --purge and --syringe-volume (with its value) from `arguments` into
// `dialogArguments`, the rest into `sessionArguments`, in their order.
void SeparatePumpDialogOptions(std::span<const std::string> arguments,
                               std::vector<std::string>& sessionArguments,
                               std::vector<std::string>& dialogArguments);

// Reads `dialogArguments` into request.pumpDialogs once the configuration is known: the purge
// question's answer (default no) and the syringe volume (default: the full volume of the
// syringe, 50 ml, or the configured Harvard syringe's). -1 when the session is to run, else
// kExitUsage after the problem was printed on context.err.
int ReadPumpDialogOptions(std::span<const std::string> dialogArguments, CommandContext& context,
                          SessionRequest& request);

}  // namespace cli
