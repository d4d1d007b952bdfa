// The commands, one run function each: arguments after the command word in, exit code out.
#pragma once

#include <span>
#include <string_view>

#include "cli/command_context.h"

namespace netsift {

using Arguments = std::span<const std::string_view>;

// Declares the commands' entry points, which share one signature: the context carries the output
// and the error reports, the arguments are views the caller keeps alive, and the result is the
// exit code.
int run_info(CommandContext& context, Arguments arguments);
int run_merge(CommandContext& context, Arguments arguments);
int run_range(CommandContext& context, Arguments arguments);
int run_common(CommandContext& context, Arguments arguments);
int run_except(CommandContext& context, Arguments arguments);
int run_diff(CommandContext& context, Arguments arguments);
// Returns 1 without an answer when an input could not be read, and 2 after a full answer when some
// lines were bad.
int run_compare(CommandContext& context, Arguments arguments);
int run_overlaps(CommandContext& context, Arguments arguments);
int run_sift(CommandContext& context, Arguments arguments);
int run_split(CommandContext& context, Arguments arguments);
int run_hosts(CommandContext& context, Arguments arguments);
int run_tally(CommandContext& context, Arguments arguments);
int run_mask(CommandContext& context, Arguments arguments);
int run_map(CommandContext& context, Arguments arguments);

}  // namespace netsift
