// The list commands: merge, common and except of lists of entries, diff of two, and range.
#include "commands/commands.h"

#include <memory>
#include <string>
#include <vector>

#include "address/reader.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/usage_messages.h"
#include "commands/sets/set_records.h"
#include "lists/entry_list.h"
#include "lists/set_output.h"
#include "threads/parallel_for.h"

namespace netsift {

namespace {

enum OptionId { ranges_option, count_option, json_option, quiet_option, jobs_option };

constexpr OptionSpec own_options[] = {
    {ranges_option, "ranges", 0, false},
    {count_option, "count", 0, false},
    {json_option, "json", 0, false},
};
// The commands that read lists read them on every core.
constexpr OptionSpec own_list_options[] = {own_options[0], own_options[1], own_options[2], jobs_option_spec(jobs_option)};
constexpr auto list_options = with_layout_options(with_set_output_options(own_list_options));
// range reads no file: no table options and no threads.
constexpr auto range_options = with_set_output_options(own_options);
// diff's: the list commands' views and --quiet, the threads, and the lengths of its CIDRs;
// a list of changes is no set a firewall loads, so no --format.
constexpr OptionSpec own_diff_options[] = {
    own_options[0], own_options[1], own_options[2], {quiet_option, "quiet", 'q', false}, jobs_option_spec(jobs_option),
};
constexpr auto diff_options = with_layout_options(with_prefix_shaping_options(own_diff_options));

// The options and operands of a command line; false after a usage error was reported.
bool read_command_line(CommandContext& context, Arguments arguments, ListSettings& settings,
                       std::vector<std::string_view>& operands, std::span<const OptionSpec> options = list_options,
                       bool* quiet = nullptr) {
    ParsedArguments parsed = parse_options(options, arguments);
    if (!parsed.ok()) {
        context.usage_error(parsed.error);
        return false;
    }
    if (parsed.has(ranges_option) && parsed.has(count_option)) {
        context.usage_error(usage::exclusive("--ranges", "--count"));
        return false;
    }
    if (parsed.has(ranges_option)) settings.view = SetView::ranges;
    if (parsed.has(count_option)) settings.view = SetView::count;
    settings.json = parsed.has(json_option);
    if (quiet != nullptr) *quiet = parsed.has(quiet_option);
    if (options.data() != range_options.data() && !read_jobs(context, parsed, jobs_option, settings.jobs)) return false;
    if (!read_layout(context, parsed, settings.layout)) return false;
    ListView view{settings.view == SetView::ranges, settings.view == SetView::count, settings.json};
    if (!read_set_output(context, parsed, view, settings.output)) return false;
    operands = std::move(parsed.operands);
    return true;
}

// What reading the inputs came to, over all of them.
struct Inputs {
    std::uint64_t bad_lines = 0;
    bool unreadable = false;
    const LineLayout& layout;
    unsigned jobs;
    std::unique_ptr<EntryThreads> threads;  // none for one thread

    explicit Inputs(const ListSettings& settings) : layout(settings.layout), jobs(settings.jobs) {
        if (jobs > 1) threads = std::make_unique<EntryThreads>(jobs);
    }

    void take(const EntryReadResult& result) {
        bad_lines += result.bad_lines;
        unreadable = unreadable || result.unreadable;
    }

    void read_into(CommandContext& context, std::string_view path, RangeSetBuilder& builder) {
        take(read_entry_file(context, path, layout, builder, threads.get()));
    }

    RangeSet read(CommandContext& context, std::string_view path) {
        RangeSetBuilder builder;
        read_into(context, path, builder);
        return builder.build(sort_tasks(jobs));
    }

    // Every input is read so that each problem is told, but an answer from part of the
    // inputs is never printed: an unreadable input ends the run with 1 and no output.
    int answer(CommandContext& context, const ListSettings& settings, const RangeSet& set) const {
        if (unreadable) return 1;
        write_set(context.out, settings, set);
        return bad_lines == 0 ? 0 : 2;
    }
};

}  // namespace

int run_merge(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, settings, paths)) return 2;
    if (context.would_wait_on_terminal(paths.size())) return context.print_usage();
    if (paths.empty()) paths.push_back("-");
    // All inputs in one builder, sorted and joined once.
    Inputs inputs(settings);
    RangeSetBuilder builder;
    for (std::string_view path : paths) inputs.read_into(context, path, builder);
    return inputs.answer(context, settings, builder.build(sort_tasks(settings.jobs)));
}

int run_common(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, settings, paths)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand("FILE (two or more)"));
    Inputs inputs(settings);
    RangeSet set = inputs.read(context, paths[0]);
    for (std::size_t index = 1; index < paths.size(); ++index) {
        RangeSet next = inputs.read(context, paths[index]);
        set = intersect(set, next);
    }
    return inputs.answer(context, settings, set);
}

int run_except(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, settings, paths)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand("FILE (two or more)"));
    Inputs inputs(settings);
    RangeSet from = inputs.read(context, paths[0]);
    // The others in one builder, sorted and joined once.
    RangeSetBuilder taken;
    for (std::size_t index = 1; index < paths.size(); ++index) {
        inputs.read_into(context, paths[index], taken);
    }
    return inputs.answer(context, settings, subtract(from, taken.build(sort_tasks(settings.jobs))));
}

int run_diff(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    bool quiet = false;
    if (!read_command_line(context, arguments, settings, paths, diff_options, &quiet)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand(paths.empty() ? "OLD" : "NEW"));
    if (paths.size() > 2) return context.usage_error(usage::extra_operand(paths[2]));
    Inputs inputs(settings);
    RangeSet old_set = inputs.read(context, paths[0]);
    RangeSet new_set = inputs.read(context, paths[1]);
    if (inputs.unreadable) return 2;
    RangeSet added = subtract(new_set, old_set);
    RangeSet removed = subtract(old_set, new_set);
    bool same = added.ipv4().empty() && added.ipv6().empty() && removed.ipv4().empty() && removed.ipv6().empty();
    if (!quiet) write_changes(context.out, settings, removed, added);
    if (inputs.bad_lines > 0) return 2;
    return same ? 0 : 1;
}

int run_range(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> operands;
    if (!read_command_line(context, arguments, settings, operands, range_options)) return 2;
    if (operands.empty()) return context.usage_error(usage::missing_operand("FIRST LAST, FIRST-LAST or CIDR"));
    if (operands.size() > 2) return context.usage_error(usage::extra_operand(operands[2]));
    std::string text(operands[0]);
    if (operands.size() == 2) {
        text += '-';
        text += operands[1];
        // A dash inside either half would be taken for the one between them.
        if (operands[0].find('-') != std::string_view::npos || operands[1].find('-') != std::string_view::npos) {
            context.report(text, "an address holds no -");
            return 2;
        }
    }
    AddressRange range;
    ReadProblem problem;
    if (!read_entry(text, range, problem)) {
        context.report(text, problem.text());
        return 2;
    }
    RangeSetBuilder set;
    set.add(range);
    write_set(context.out, settings, set.build());
    return 0;
}

}  // namespace netsift
