// The commands of peloran-cli, one source file each (command_<name>.cpp). A new command adds
// its file, its line here and its row in the table of main.cpp.
#pragma once

#include "cli/command.h"

namespace cli {

const Command& DrugsCommand();
const Command& KineticsCommand();
const Command& SimulateCommand();
const Command& RealCommand();
const Command& ReplayCommand();
const Command& CalculateCommand();
const Command& ExportCommand();
const Command& PlotCommand();
const Command& StudyCommand();

}  // namespace cli
