// Reading -j N.
#include "commands/jobs_option.h"

#include <charconv>
#include <string>

#include "commands/parallel_lines.h"
#include "commands/usage_messages.h"

namespace netsift {

namespace {

// Threads past this cost memory and gain nothing on any machine netsift knows of.
constexpr unsigned most_jobs = 1024;

}  // namespace

bool read_jobs(CommandContext& context, const ParsedArguments& parsed, int id, unsigned& jobs) {
    std::vector<std::string_view> given = parsed.values(id);
    if (given.empty()) {
        jobs = default_thread_count();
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
