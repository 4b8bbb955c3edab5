// The `study merge` subcommand: the folders of the shards of one study combined into the files
// one unsharded run writes, byte for byte. Every shard of the study must be there once, all of
// the same study (the same description and header), and their rows together every patient
// once.
//
// Threads: the command's main thread.
#pragma once

#include <span>
#include <string>

#include "cli/command.h"

namespace cli {

int RunStudyMerge(std::span<const std::string> arguments, CommandContext& context);

}  // namespace cli
