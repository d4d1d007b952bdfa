// tally's input: the text whose addresses it counts, the `COUNT NETWORK` lines of
// --counts or the packets of captures, read on one thread or many with the answers of one.
#pragma once

#include <span>
#include <string_view>

#include "cli/command_context.h"
#include "commands/tally/tally_counter.h"
#include "commands/tally/tally_keys.h"
#include "commands/tally/tally_settings.h"

namespace netsift::tallying {

// Counts every input as what it is: a packet capture found by its first bytes, else
// lines of text (weighed with --weight-field) or `COUNT NETWORK` lines with --counts; on
// one thread or on `jobs`, with the counts and messages of one. An input the options do
// not fit is told and skipped. False after a bad line, a problem of a capture, a sum past
// 2^64 - 1 or an input refused or unreadable.
bool count_inputs(CommandContext& context, std::span<const std::string_view> paths, const Settings& settings,
                  unsigned jobs, const KeyFinder& finder, Counter& counter);

}  // namespace netsift::tallying
