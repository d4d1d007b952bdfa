// Reading -j N.
#include "cli/jobs_option.h"

#include <algorithm>

#include "cli/number_option.h"
#include "platform/processors.h"

namespace netsift {

namespace {

// Threads past this cost memory and gain nothing on any machine netsift knows of.
constexpr unsigned most_jobs = 1024;

}  // namespace

bool read_jobs(CommandContext& context, const ParsedArguments& parsed, int id, unsigned& jobs) {
    std::vector<std::string_view> given = parsed.values(id);
    if (given.empty()) {
        jobs = std::max(1u, usable_processors());
        return true;
    }
    return read_number_option(context, "--jobs", given.back(), 1u, most_jobs, jobs);
}

}  // namespace netsift
