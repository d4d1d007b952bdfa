// -j N / --jobs N: the count of threads a command that works on every core runs on.
#pragma once

#include "cli/command_context.h"
#include "cli/options.h"

namespace netsift {

constexpr OptionSpec jobs_option_spec(int id) { return {id, "jobs", 'j', true}; }

// The count the last -j asks for, else the processors this process may use; false after
// a usage error was reported.
bool read_jobs(CommandContext& context, const ParsedArguments& parsed, int id, unsigned& jobs);

}  // namespace netsift
