// The closed-loop options of `peloran-cli simulate` and `peloran-cli real`: the induction method
// and the BIS target of the configuration dialog, the virtual patient (simulate only: a Real
// session's patient is at the other end of its monitor lines), the seconds at which the set-up
// button is pressed and closed loop switched on, and the answers to the switch-on questions.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/option_reader.h"
#include "cli/session_request.h"

namespace cli {

// The options of `command` ("simulate" or "real").
std::vector<OptionSpec> ClosedLoopOptionSpecs(std::string_view command);

// With --mode closed-loop: the method, the BIS target and the anaesthetist's actions into
// `request`. In any other mode a closed-loop option is a problem. A Real closed loop needs an
// EEG monitor (read before this into request.configuration.devices): closed loop steers on
// what it measures, and the induction waits for its BIS.
void ReadClosedLoopOptions(OptionReader& reader, SessionRequest& request);

}  // namespace cli
