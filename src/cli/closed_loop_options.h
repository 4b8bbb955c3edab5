// The closed-loop options of `peloran-cli simulate`: the induction method and the BIS target of
// the configuration dialog, the virtual patient, the seconds at which the set-up button is
// pressed and closed loop switched on, and the answers to the switch-on questions.
#pragma once

#include <cstdint>
#include <span>

#include "cli/cli_options.h"
#include "cli/option_reader.h"
#include "cli/session_request.h"

namespace cli {

std::span<const OptionSpec> ClosedLoopOptionSpecs();

// With --mode closed-loop: the method, the BIS target and the rehearsal into `request`. In any
// other mode a closed-loop option is a problem.
void ReadClosedLoopOptions(OptionReader& reader, SessionRequest& request);

}  // namespace cli
