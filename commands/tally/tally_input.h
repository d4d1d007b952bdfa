// tally's input: the text whose addresses it counts, or the `COUNT NETWORK` lines of
// --counts, read on one thread or many with the answers of one.
#pragma once

#include <span>
#include <string_view>

#include "cli/command_context.h"
#include "commands/tally/tally_counter.h"
#include "commands/tally/tally_keys.h"
#include "commands/tally/tally_settings.h"

namespace netsift::tallying {

// Counts the text of the inputs: on one thread block by block, else each piece's keys
// found on the engine's threads and counted as the pieces are taken, in the input's
// order, so that the counts, a failed read's among them, are those of one thread.
bool count_keys_in_text(CommandContext& context, std::span<const std::string_view> paths, unsigned jobs,
                        const KeyFinder& finder, Counter& counter);

// Reads `COUNT NETWORK` lines (blank lines skipped) and adds them up, on one thread or
// on `jobs`. False after reporting each bad line or an unreadable input.
bool read_counts(CommandContext& context, std::span<const std::string_view> paths, const Settings& settings,
                 unsigned jobs, Counter& counter);

}  // namespace netsift::tallying
