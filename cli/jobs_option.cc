// Reading -j N.
#include "cli/jobs_option.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "cli/usage_messages.h"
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
    std::string_view text = given.back();
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > most_jobs) {
        context.usage_error(usage::bad_value("--jobs", std::string(text) + " is not a count of threads from 1 to " +
                                                           std::to_string(most_jobs)));
        return false;
    }
    jobs = value;
    return true;
}

}  // namespace netsift
